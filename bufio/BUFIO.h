// BUFIO: the program's only way to its files.
//
// Up to kMaxSlots open files, each read or written through a private buffer in blocks of
// kBlockSize bytes. A file is named by its handle, the number of its slot; -1 stands for
// no file and is the failure result of bufio_open. Slots are handed out lowest first.
//
// Files are text files: reading, CR LF arrives as LF (also across a block boundary), a
// lone CR arrives unchanged and a Ctrl-Z byte (0x1A) ends the data; writing, LF is stored
// as CR LF (not in mode "wb"). Every byte value, 0xFF included, is ordinary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/file.h"

using BufioHandle = int16_t;

inline constexpr BufioHandle kNoHandle = -1;
inline constexpr int kMaxSlots = 10;          // open files at once
inline constexpr int32_t kBlockSize = 60000;  // bytes per block read or written
inline constexpr int kBufioEnd = -1;          // bufio_getc at the end of the data
// The file name that bufio_open takes for standard input (read) or output (write).
inline constexpr const char* kStandardStream = kStandardStreamName;

// A line as bufio_gets leaves it: `length` bytes, the line feed included where the line
// had one, then a NUL at bytes[length]. The store grows to the longest line read and is
// reused, so reading allocates nothing once it is large enough.
struct LineStore {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(1, 0);
  std::size_t length = 0;
};

// Opens `name` with mode "rt" (read) or "wt" (write: created, or emptied if it exists).
// "wb" writes like "wt" but stores a line feed as it is (text that is not Shift-JIS).
// Returns the slot number, or -1 when no slot, no memory or no file could be had
// ("bufio:malloc error\n" is printed for the first two), or when an abort signal came
// while the open waited. A directory cannot be opened. The name "-" is standard input
// (read) or standard output (write); a write open of any name for the file or pipe that
// standard output is writes through standard output, at its offset, and empties nothing.
// A write open is refused (-1, nothing truncated) when `name` is the same file as one
// that is open for reading (a terminal aside).
BufioHandle bufio_open(const char* name, const char* mode);
// Read slot over `length` bytes in memory, translated exactly as a file's bytes would be.
// The bytes must stay valid until the slot is closed. For tests and fuzzers.
BufioHandle bufio_open_memory(const unsigned char* bytes, std::size_t length);
// Write slot whose blocks are appended to *sink (translated, CR LF; with `lineFeedsAsIs`
// as a "wb" slot writes them) instead of a file. `fail_after` >= 0 makes block writes
// fail once that many bytes went out, like a full disk.
BufioHandle bufio_open_sink(std::string* sink, long long fail_after = -1,
                            bool lineFeedsAsIs = false);

// Writes out a write slot's pending bytes, closes the file and frees the slot.
// -1 or a free slot is ignored. A failed write prints "bufio:write error\n", once for a
// file: after it nothing more is written to that file. Returns false when a write of
// this slot failed (true for a read slot and for -1).
bool bufio_close(BufioHandle handle);
// Closes every slot in use, slot 0 first.
void bufio_closeall();

// Reads one whole line, of any length, into `line`. Returns false, with an empty line,
// at the end of the data, and when an abort signal cut a wait for data short
// (bufio_interrupted then tells it apart; a line read in part is dropped).
bool bufio_gets(LineStore& line, BufioHandle handle);
// The next byte (0 to 255), or kBufioEnd at the end of the data.
int bufio_getc(BufioHandle handle);

// Writes one byte. Returns it (0 to 255), or -1 when writing a full buffer failed.
int16_t bufio_putc(int byte, BufioHandle handle);
// Writes the bytes of a NUL-terminated string. Returns 0, or -1 when a failed write
// stopped it early.
int bufio_puts(const unsigned char* text, BufioHandle handle);
// Writes `length` bytes (NULs included). Returns 0, or -1 as bufio_puts.
int bufio_write(const unsigned char* bytes, std::size_t length, BufioHandle handle);
// Writes `length` bytes as they are, in any mode: text whose line ends are already what
// the file stores (CR LF for "wt"). Returns 0, or -1 as bufio_puts.
int bufio_write_stored(const unsigned char* bytes, std::size_t length, BufioHandle handle);

// The bytes written to the slot so far end a whole record. When a write to a file on disk
// (or a sink) fails, the file is cut back to the last such end that it holds, never below
// where this run began writing to it; a pipe or a terminal is left as it is. A slot that
// was never marked keeps what went out.
void bufio_mark(BufioHandle handle);
// `text` (NUL-terminated, static, LF translated as any write) is what a file cut back
// after a failed write gets at its end, once, when the cut keeps what was written before
// this call: the end of a container whose start has gone out. The first call holds.
void bufio_set_closing(BufioHandle handle, const char* text);

// 1 (the default): bufio_write and bufio_puts translate 16 or 32 bytes at a time where
// they can. 0: a line at a time only, for tests to compare against.
extern bool BufioWriteRuns;
// 1 (the default): bufio_gets takes a line 16 or 32 bytes at a time, or by memchr. 0: a
// byte at a time through bufio_getc, for tests to compare against.
extern bool BufioReadRuns;

// 1 once any read or write error has been reported ("bufio:read error\n" or
// "bufio:write error\n"), so that the run can end with a failure status.
int bufio_had_error();
// Forgets earlier errors. For tests.
void bufio_clear_error();
// Closes every slot and puts BUFIO's state back as the process starts. For tests.
void bufio_reset();

// True when an abort signal cut a wait of this read slot short: its data did not end.
bool bufio_interrupted(BufioHandle handle);
// How many reads from pipes, FIFOs and terminals there have been, all slots together: a
// changed number tells that data may have come after a wait since it was last looked at.
// Reads of regular files never wait and do not count.
long long bufio_reads();
// The same for writes to pipes, FIFOs and terminals: a changed number tells that a write
// may have waited.
long long bufio_writes();
// 1 once a write found that the reader of its pipe has gone.
int bufio_output_broken();
// True when two open file slots are one file.
bool bufio_same_file(BufioHandle a, BufioHandle b);
// True when `name` is a regular file that a slot has open for reading, under any name.
bool bufio_reads_file(const char* name);
// True when the slot reads the controlling terminal, whose lines are then the data.
bool bufio_is_keyboard(BufioHandle handle);
