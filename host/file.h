// The files beneath BUFIO: open, read, write and close whole blocks of raw bytes, and
// tell whether two open files are one. Every byte passes unchanged (BUFIO does the
// text-mode translation itself).
#pragma once

#include <cstddef>
#include <cstdint>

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

// file_read's result when the read was cut short by an abort request (Ctrl-C), which is
// no end of the data and no read error.
inline constexpr long kFileInterrupted = -2;

// Opens an existing file for reading; kNoFile when it cannot be opened or is a directory.
// Sets `identity` to the file's.
HostFile file_open_read(const char* name, FileIdentity& identity);
// Opens a file for writing, created when missing, neither emptied nor a directory;
// kNoFile when it cannot be had. Sets `identity` to the file's.
HostFile file_open_write(const char* name, FileIdentity& identity);
// Empties a file opened by file_open_write, where that means anything (a regular file).
// False when it cannot be emptied.
bool file_truncate(HostFile file);
// Up to `count` bytes into `into`: the number read, 0 at the end, -1 after a read error,
// kFileInterrupted after an abort request.
long file_read(HostFile file, unsigned char* into, std::size_t count);
// Writes all `count` bytes. False when they could not all be written.
bool file_write(HostFile file, const unsigned char* bytes, std::size_t count);
// Closes the file. False when closing reports that written data may be lost.
bool file_close(HostFile file);

// True when both identities are known and name the same file.
inline bool file_same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.object == b.object;
}
