/*
 * Answers file-system questions through the wide Win32 calls. Names arrive in code page 932, pass
 * through win_wide_name on their way to the system, and paths it returns come back through
 * win_narrow. A directory and its entry are joined in UTF-16 before the entry is looked up or
 * opened. fs_list_utf8 gives names in UTF-8 instead, and fs_join_utf8 takes such a name and
 * records the UTF-16 path, so that later calls on the narrow path reach the same file.
 */
#include "host/fs.h"

#include <windows.h>

#include <string>

#include "host/file.h"
#include "host/path.h"
#include "host/sjis.h"
#include "host/win/win32.h"

namespace {

// Calls `get(buffer, size)` of the GetCurrentDirectoryW kind until the buffer is large
// enough; "" when it fails.
template <typename Get>
std::wstring grown(Get get) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD needed = get(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (needed == 0) return L"";
    // A result that fits is counted without its terminator, so it is below the size; otherwise the
    // size needed comes back. A path of 300 characters returns 301 for the first 260, then 300 for
    // a buffer of 302, which is cut to 300. The loop covers a value that grows between two calls.
    if (needed < buffer.size()) {
      buffer.resize(needed);
      return buffer;
    }
    buffer.assign(needed + 1, L'\0');
  }
}

// "Lumarin.EXE" and the like: one name, which FindFirstFileW must not take as a pattern.
bool is_plain_name(const std::string& name) {
  if (name.empty()) return false;
  // Steps by whole characters, since the second byte of a Shift-JIS pair can be 0x5C (as in 95 5C)
  // without being a backslash.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = char_bytes(name, i);
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (n == 1 && (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?')) return false;
    i += n;
  }
  return true;
}

// The UTF-16 form of `dir` ready for an entry's name: joined in UTF-16, where no second
// byte can pass for a separator.
std::wstring wide_dir_prefix(const std::string& dir) {
  std::wstring wide = win_wide_name(dir);
  // The test against 0x80 must come before the cast, which keeps only the low byte: U+015C would
  // pass for 0x5C. An empty `dir` stays empty and "C:" gets no backslash, so both keep meaning a
  // current directory.
  if (!wide.empty() &&
      !(wide.back() < 0x80 && path_joins_directly(static_cast<unsigned char>(wide.back())))) {
    wide += L'\\';
  }
  return wide;
}

// Each part is converted by itself, so that a UTF-16 form remembered for either one is found.
std::wstring entry_path(const std::string& dir, const std::string& name) {
  return wide_dir_prefix(dir) + win_wide_name(name);
}

// `found` holds an entry only when this returns true. One search result is enough because a plain
// name has no wildcards.
bool find_entry(const std::string& dir, const std::string& name, WIN32_FIND_DATAW& found) {
  if (!is_plain_name(name)) return false;
  HANDLE search = FindFirstFileW(entry_path(dir, name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

// A name that does not open gives a default FileIdentity, as win_identity does for anything but a
// disk file.
FileIdentity fs_identity(const char* name) {
  FileIdentity identity;
  // No access asked for: only the identity is read. FILE_FLAG_BACKUP_SEMANTICS lets a
  // directory open too, so that it is compared like any other file.
  HANDLE handle = CreateFileW(win_wide_name(name).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return identity;
  identity = win_identity(handle);
  CloseHandle(handle);
  return identity;
}

bool fs_read_start(const char* name, std::size_t count, std::string& out) {
  out.clear();
  HANDLE handle = CreateFileW(win_wide_name(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Only disk files are read; a pipe or console could block or lose its data here.
  bool ok = GetFileType(handle) == FILE_TYPE_DISK;
  out.resize(count);
  std::size_t got = 0;
  while (ok && got < count) {
    DWORD n = 0;
    if (!ReadFile(handle, out.data() + got, static_cast<DWORD>(count - got), &n, nullptr)) {
      ok = false;
    }
    // A successful read of no bytes is the end of the file, and a short file is no failure: with
    // `count` 512 and 100 bytes there, `out` ends up 100 long.
    if (n == 0) break;
    got += n;
  }
  CloseHandle(handle);
  out.resize(ok ? got : 0);
  return ok;
}

std::string fs_current_dir() {
  return win_narrow(
      grown([](wchar_t* into, DWORD size) { return GetCurrentDirectoryW(size, into); }));
}

// An empty path is taken as ".", so it gives the current directory.
std::string fs_absolute_path(const std::string& path) {
  // The current directory of another drive ("D:x") and the current drive of a rooted
  // path ("\x") are the system's to know.
  const std::wstring wide = win_wide_name(path.empty() ? "." : path);
  return win_narrow(grown([&](wchar_t* into, DWORD size) {
    return GetFullPathNameW(wide.c_str(), size, into, nullptr);
  }));
}

bool fs_search_path(std::string& value) {
  // A PATH that is set but empty also returns length 0. Clearing the error first lets the test
  // below tell it from a PATH that does not exist.
  SetLastError(ERROR_SUCCESS);
  std::wstring path =
      grown([](wchar_t* into, DWORD size) { return GetEnvironmentVariableW(L"PATH", into, size); });
  if (path.empty() && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  value = win_narrow(path);
  return true;
}

std::string fs_find_entry_caseblind(const std::string& dir, const std::string& name) {
  WIN32_FIND_DATAW found;
  // The system opens names without regard to case: the name as searched opens it.
  return find_entry(dir, name, found) ? name : "";
}

// On success `linkDir` is empty for an ordinary file, or the directory of the final target for a
// symbolic link. It is left untouched when the entry is missing or is a directory.
bool fs_find_program_entry(const std::string& dir, const std::string& name, std::string& linkDir) {
  WIN32_FIND_DATAW found;
  if (!find_entry(dir, name, found) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  linkDir.clear();
  // dwReserved0 holds a reparse tag only when the attribute is set, so the attribute is tested
  // first. Reparse points of other kinds count as ordinary files.
  if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      found.dwReserved0 != IO_REPARSE_TAG_SYMLINK) {
    return true;
  }
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT: the handle is the link's final target.
  HANDLE handle = CreateFileW(entry_path(dir, name).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool isFile = GetFileInformationByHandle(handle, &info) &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  std::wstring target = grown([&](wchar_t* into, DWORD size) {
    return GetFinalPathNameByHandleW(handle, into, size, FILE_NAME_NORMALIZED);
  });
  CloseHandle(handle);
  if (!isFile || target.empty()) return false;
  // "\\?\UNC\server\share\x" becomes "\\server\share\x": the part from index 7 starts with one
  // backslash and gets a second. "\\?\C:\x" just loses its first four characters.
  if (target.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    target = L"\\" + target.substr(7);
  } else if (target.rfind(L"\\\\?\\", 0) == 0) {
    target = target.substr(4);
  }
  // "C:\bin\a.exe" has its last backslash at 6 and gives "C:\bin"; "C:\a.exe" has it at 2 and
  // gives "C:\".
  const std::size_t slash = target.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  // A drive's root keeps its backslash.
  target.resize(slash == 2 && target[1] == L':' ? slash + 1 : slash);
  linkDir = win_narrow(target);
  return !linkDir.empty();
}

// The system opens names without regard to case: the path as given opens the entry.
std::string fs_caseblind_path(const std::string& path) {
  return path;
}

int fs_same_file(const char* a, const char* b) {
  return file_same_identity(fs_identity(a), fs_identity(b)) ? 1 : 0;
}

int fs_is_standard_output(const char* name) {
  const FileIdentity out = win_identity(GetStdHandle(STD_OUTPUT_HANDLE));
  return file_same_identity(fs_identity(name), out) ? 1 : 0;
}

int fs_remove(const char* name) {
  return DeleteFileW(win_wide_name(name).c_str()) ? 0 : -1;
}

int fs_is_directory(const char* name) {
  const DWORD attributes = GetFileAttributesW(win_wide_name(name).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out for
  // a missing name.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

// An existing directory gives -1 as well, and missing parents are not made.
int fs_make_directory(const char* name) {
  return CreateDirectoryW(win_wide_name(name).c_str(), nullptr) ? 0 : -1;
}

std::string fs_join_utf8(const std::string& dir, const std::string& name) {
  std::wstring wide = wide_dir_prefix(dir);
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring tail(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), tail.data(),
                        length);
  }
  wide += tail;
  const std::string narrow = win_narrow(wide);
  // The narrow form has '?' for characters that code page 932 lacks, such as é, and could not open
  // the file by itself. win_wide_name finds the full path again through this entry.
  win_remember_name(narrow, wide);
  return narrow;
}

bool fs_list_utf8(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  const std::wstring pattern = wide_dir_prefix(dir) + L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  // A directory with no entries at all, as an empty drive root can be, is a successful empty list;
  // a missing directory reports another error.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring wide = found.cFileName;
    // `continue` goes to the loop's condition, so the next entry is still fetched.
    if (wide == L"." || wide == L"..") continue;
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), name.data(),
                          length, nullptr, nullptr);
    }
    names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
int fs_rename_over(const char* from, const char* to) {
  return MoveFileExW(win_wide_name(from).c_str(), win_wide_name(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : -1;
}

int fs_slash_names_file(const char*) {
  return 0;  // "/" marks an option, as it always has here
}
