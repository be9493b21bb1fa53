// The files beneath BUFIO: open, read, write and close whole blocks of raw bytes, and
// tell whether two open files are one. Every byte passes unchanged (BUFIO does the
// text-mode translation itself).
//
// The name "-" is standard input (read) or standard output (write). Waits for data, for
// room to write or for a FIFO's other end are cut short by an abort request (Ctrl-C), so
// that the run can stop at once.
#pragma once

#include <cstddef>
#include <cstdint>

// The file name that stands for standard input (read) or standard output (write).
inline constexpr char kStandardStreamName[] = "-";

// An open file of this host; kNoFile for none.
using HostFile = std::intptr_t;
inline constexpr HostFile kNoFile = -1;

// What makes a file itself, whatever name opened it: device and inode on POSIX, volume
// serial number and file index on Windows. Compare with file_same_identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t object = 0;
  bool known = false;  // false: nothing can be said, equal to no other
};

// What an open found out about the file besides its identity.
struct FileFacts {
  FileIdentity identity;
  bool regular = false;   // a file on disk, whose reads and writes never wait
  bool created = false;   // write: the open made the file
  bool standard = false;  // write: the file is standard output itself, never emptied
  bool terminal = false;  // a terminal (a console), which may be input and output at once
  bool keyboard = false;  // the controlling terminal itself, whose typed lines are the data
};

// file_read's result when the read was cut short by an abort request (Ctrl-C), which is
// no end of the data and no read error.
inline constexpr long kFileInterrupted = -2;

enum FileWriteResult {
  kFileWritten,           // every byte went out
  kFileWriteFailed,       // a write error (a full disk)
  kFileWriteBroken,       // the reader of the pipe has gone
  kFileWriteInterrupted,  // an abort request cut a wait short; the rest is still to go
};

// Opens an existing file for reading; kNoFile when it cannot be opened, is a directory or
// an abort request came while the open waited.
HostFile file_open_read(const char* name, FileFacts& facts);
// Opens a file for writing, created when missing, neither emptied nor a directory;
// kNoFile when it cannot be had. "-", and any name for the file or pipe that standard
// output already is, give standard output itself (`facts.standard`).
HostFile file_open_write(const char* name, FileFacts& facts);
// Empties a file opened by file_open_write, where that means anything (a regular file).
// False when it cannot be emptied.
bool file_truncate(HostFile file);
// Where the next write to a regular file lands (its end when it appends), as a byte
// offset; -1 for anything else (a pipe, a terminal), which cannot be cut back.
long long file_write_offset(HostFile file);
// Cuts a regular file back to `size` bytes, and writes go on from there. False when the
// file cannot be cut.
bool file_cut(HostFile file, long long size);
// Up to `count` bytes into `into`: the number read, 0 at the end, -1 after a read error,
// kFileInterrupted after an abort request. `regular` comes from the open's facts.
long file_read(HostFile file, unsigned char* into, std::size_t count, bool regular);
// Writes the `count` bytes at `bytes`; on kFileWriteInterrupted both are left on what is
// still to be written. `regular` comes from the open's facts.
FileWriteResult file_write(HostFile file, const unsigned char*& bytes, std::size_t& count,
                           bool regular);
// Closes the file. False when closing reports that written data may be lost.
bool file_close(HostFile file);

// The BUFIO write mode for text with this host's own line ends: "wb" (LF as it is) on
// POSIX, "wt" (CR LF) on Windows.
const char* file_host_text_mode();

// True when both identities are known and name the same file.
inline bool file_same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.object == b.object;
}
