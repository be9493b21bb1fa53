#include "host/file.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "host/win/win32.h"

namespace {

// Reads and writes go in pieces no larger than this, well inside a DWORD.
constexpr std::size_t kMostAtOnce = 1u << 30;

HANDLE handle_of(HostFile file) {
  return reinterpret_cast<HANDLE>(file);
}

HostFile opened(HANDLE handle, FileFacts& facts) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return kNoFile;
  facts.identity = win_identity(handle);
  facts.regular = GetFileType(handle) == FILE_TYPE_DISK;
  DWORD consoleMode = 0;
  facts.terminal = GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &consoleMode);
  facts.keyboard = facts.terminal;
  return reinterpret_cast<HostFile>(handle);
}

// A handle of our own on a standard stream, so that closing it leaves the stream open.
HANDLE duplicate(DWORD which) {
  HANDLE standard = GetStdHandle(which);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

bool is_standard_name(const char* name) {
  return std::strcmp(name, kStandardStreamName) == 0;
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

HostFile file_open_read(const char* name, FileFacts& facts) {
  facts = FileFacts();
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (is_standard_name(name)) {
    handle = duplicate(STD_INPUT_HANDLE);
  } else {
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS, as wanted.
    handle = CreateFileW(win_wide_name(name).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle != INVALID_HANDLE_VALUE && is_console(handle)) {
    InterlockedExchange(&winConsoleIsData, 1);
  }
  return opened(handle, facts);
}

HostFile file_open_write(const char* name, FileFacts& facts) {
  facts = FileFacts();
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool standard = is_standard_name(name);
  bool created = false;
  if (standard) {
    handle = duplicate(STD_OUTPUT_HANDLE);
  } else {
    const std::wstring wide = win_wide_name(name);
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    created = handle != INVALID_HANDLE_VALUE;
    if (!created) {
      handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Another name for standard output's file writes through standard output itself.
    if (handle != INVALID_HANDLE_VALUE &&
        file_same_identity(win_identity(handle), win_identity(GetStdHandle(STD_OUTPUT_HANDLE)))) {
      CloseHandle(handle);
      handle = duplicate(STD_OUTPUT_HANDLE);
      standard = true;
      created = false;
    }
  }
  const HostFile file = opened(handle, facts);
  facts.standard = standard;
  facts.created = created;
  // Standard output writes at its own place: an appended file stays appended.
  if (file != kNoFile && standard && facts.regular) {
    LARGE_INTEGER none = {};
    SetFilePointerEx(handle, none, nullptr, FILE_END);
  }
  return file;
}

bool file_truncate(HostFile file) {
  HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  LARGE_INTEGER start = {};
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

long long file_write_offset(HostFile file) {
  HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER none = {};
  LARGE_INTEGER at = {};
  if (!SetFilePointerEx(handle, none, &at, FILE_CURRENT)) return -1;
  return static_cast<long long>(at.QuadPart);
}

bool file_cut(HostFile file, long long size) {
  if (size < 0) return false;
  HANDLE handle = handle_of(file);
  LARGE_INTEGER at = {};
  at.QuadPart = size;
  return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

long file_read(HostFile file, unsigned char* into, std::size_t count, bool) {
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

FileWriteResult file_write(HostFile file, const unsigned char*& bytes, std::size_t& count, bool) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(count < kMostAtOnce ? count : kMostAtOnce);
    if (!WriteFile(handle_of(file), bytes, wanted, &put, nullptr)) {
      const DWORD error = GetLastError();
      // A Ctrl-C that came as the write began must not lose the records: go on after
      // what did go out.
      if (error == ERROR_OPERATION_ABORTED) {
        bytes += put;
        count -= put;
        continue;
      }
      return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? kFileWriteBroken
                                                                  : kFileWriteFailed;
    }
    if (put == 0) return kFileWriteFailed;
    bytes += put;
    count -= put;
  }
  return kFileWritten;
}

bool file_close(HostFile file) {
  return CloseHandle(handle_of(file)) != 0;
}

const char* file_host_text_mode() {
  return "wt";
}
