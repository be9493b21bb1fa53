// The conversion loop and the record walk.
#pragma once

#include <string>

#include "bufio/BUFIO.h"
#include "record/items.h"

// The verdict of the poll that the conversion loop calls once per data line.
enum PollVerdict : int { kPollGoOn, kPollStop };
using LinePoll = PollVerdict (*)();

// Reads the item list, then converts the data file line by line into the text file.
// Returns the number of record lines read. Opens and closes no file. `poll` (none: never
// stop) is called right after each data line is read; on kPollStop, or when an abort cut a
// wait for data short, the loop returns at once, before that line, with *stopped (when
// given) set to true; otherwise *stopped is set to false.
long long convert_file(BufioHandle dataHandle, BufioHandle itemHandle, BufioHandle textHandle,
                       LinePoll poll = nullptr, bool* stopped = nullptr);

// Turns the record line in LineBuffer into its text in OutBuffer, NUL-terminated.
void convert_record(const FieldMapTable& map, int16_t itemCount);

// The whole conversion from bytes in memory, under the current Settings: `items` is the
// item file's bytes (nullptr: no item file), `data` the data file's. Returns the record
// count and leaves in `text` the bytes that the text file would hold (CR LF; LF alone
// for JSON Lines).
// Used by tests and fuzzers; closes every BUFIO slot before it returns.
long long convert_memory(const std::string* items, const std::string& data, std::string& text);
