// The conversion loop: the item list read, then the data file line by line, each header,
// title and record line handed to the sink that the caller chose (the layout, /d or an
// export).
#pragma once

#include <string>

#include "bufio/BUFIO.h"

// The verdict of the poll that the conversion loop calls once per data line.
enum PollVerdict : int { kPollGoOn, kPollStop };
using LinePoll = PollVerdict (*)();

// What a run writes for each kind of line. Each step reads the line in LineBuffer and
// writes to the text file.
struct LineSink {
  // Prepares the run, after the item list is read (`useItems`: an item file was given).
  // Makes what the run needs, the UTF-8 table for UTF-8 text and the exports among it;
  // false when that cannot be had.
  bool (*begin)(bool useItems);
  void (*header)(BufioHandle textHandle);
  void (*title)(long long lineNumber, BufioHandle textHandle);
  void (*record)(long long recordNumber, long long lineNumber, BufioHandle textHandle);
  void (*end)(BufioHandle textHandle);  // after the last line, unless the sink refused
};

// convert_file's count when the sink refused the run: nothing was read or written.
inline constexpr long long kSinkRefused = -1;

// Reads the item list, then converts the data file line by line into the text file
// through `sink`. Returns the number of record lines read, or kSinkRefused. Opens and
// closes no file. REQUIRES of a UTF-8 run (Settings.utf8 or an export): nothing; the
// sink's begin makes the table, and refuses the run when it cannot.
// `poll` (none: never stop) is called right after each data line is read; on kPollStop,
// or when an abort cut a wait for data short, the loop returns at once, before that
// line, with *stopped (when given) set to true; otherwise *stopped is set to false.
long long convert_file(const LineSink& sink, BufioHandle dataHandle, BufioHandle itemHandle,
                       BufioHandle textHandle, LinePoll poll = nullptr, bool* stopped = nullptr);

// The whole conversion from bytes in memory through `sink`, under the current Settings:
// `items` is the item file's bytes (nullptr: no item file), `data` the data file's.
// Returns convert_file's count and leaves in `text` the bytes that the text file would
// hold (CR LF; LF alone for JSON Lines). Closes every BUFIO slot before it returns.
long long convert_memory(const LineSink& sink, const std::string* items, const std::string& data,
                         std::string& text);
