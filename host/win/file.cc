#include "host/file.h"

#include <windows.h>

#include <string>

#include "host/win/win32.h"

namespace {

// Reads and writes go in pieces no larger than this, well inside a DWORD.
constexpr std::size_t kMostAtOnce = 1u << 30;

HANDLE handle_of(HostFile file) {
  return reinterpret_cast<HANDLE>(file);
}

HostFile opened(HANDLE handle, FileIdentity& identity) {
  if (handle == INVALID_HANDLE_VALUE) return kNoFile;
  identity = win_identity(handle);
  return reinterpret_cast<HostFile>(handle);
}

bool is_console(HANDLE handle) {
  DWORD consoleMode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &consoleMode);
}

}  // namespace

// The file index is what stat's st_ino is elsewhere; it is 0 in st_ino here and would
// make every file look like every other.
FileIdentity win_identity(HANDLE handle) {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    identity.volume = info.dwVolumeSerialNumber;
    identity.object = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.known = true;
  }
  return identity;
}

HostFile file_open_read(const char* name, FileIdentity& identity) {
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS, as wanted.
  HANDLE handle = CreateFileW(win_wide_name(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && is_console(handle)) {
    InterlockedExchange(&winConsoleIsData, 1);
  }
  return opened(handle, identity);
}

HostFile file_open_write(const char* name, FileIdentity& identity) {
  HANDLE handle =
      CreateFileW(win_wide_name(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return opened(handle, identity);
}

bool file_truncate(HostFile file) {
  HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  LARGE_INTEGER start = {};
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

long file_read(HostFile file, unsigned char* into, std::size_t count) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(count < kMostAtOnce ? count : kMostAtOnce);
  if (ReadFile(handle_of(file), into, wanted, &got, nullptr)) return static_cast<long>(got);
  switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:  // the writer of a pipe has gone: the end of its data
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_OPERATION_ABORTED:  // Ctrl-C while the read waited
      return kFileInterrupted;
    default:
      return -1;
  }
}

bool file_write(HostFile file, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(count < kMostAtOnce ? count : kMostAtOnce);
    if (!WriteFile(handle_of(file), bytes, wanted, &put, nullptr)) {
      // A Ctrl-C that came as the write began must not lose the records: go on after
      // what did go out.
      if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
      bytes += put;
      count -= put;
      continue;
    }
    if (put == 0) return false;
    bytes += put;
    count -= put;
  }
  return true;
}

bool file_close(HostFile file) {
  return CloseHandle(handle_of(file)) != 0;
}
