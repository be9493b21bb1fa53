#include "host/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

int fs_same_file(const char* a, const char* b) {
  struct stat sa;
  struct stat sb;
  // stat, not lstat: a symbolic link to the file is the file.
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return 0;
  return (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) ? 1 : 0;
}

int fs_is_standard_output(const char* name) {
  struct stat named;
  struct stat out;
  if (::stat(name, &named) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return 0;
  return (named.st_dev == out.st_dev && named.st_ino == out.st_ino) ? 1 : 0;
}

int fs_remove(const char* name) {
  return ::unlink(name) == 0 ? 0 : -1;
}

int fs_root_entry_exists(const char* path) {
  if (path[0] != '/') return 0;
  const char* end = std::strchr(path + 1, '/');
  std::size_t length = end ? static_cast<std::size_t>(end - (path + 1)) : std::strlen(path + 1);
  if (length == 0) return 0;  // "/" alone or "//..." names no entry
  std::string entry(path, length + 1);
  struct stat st;
  // lstat: the entry itself counts, even a link whose target is gone.
  return ::lstat(entry.c_str(), &st) == 0 ? 1 : 0;
}
