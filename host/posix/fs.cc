/*
 * Answers questions about names in the file system and makes small changes there, directly through
 * POSIX calls. The identity checks share one path: a name goes through stat to its device and
 * inode numbers, and two such pairs are compared, so hard and symbolic links to one file match.
 * Failures come back as a return value, an unknown identity or an empty string. No state is kept
 * between calls.
 */
#include "host/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/file.h"
#include "host/posix/waits.h"

// stat, not lstat: a symbolic link to the file is the file.
FileIdentity fs_identity(const char* name) {
  struct stat info;
  return ::stat(name, &info) == 0 ? identity_of(info) : FileIdentity();
}

int fs_same_file(const char* a, const char* b) {
  return file_same_identity(fs_identity(a), fs_identity(b)) ? 1 : 0;
}

int fs_is_standard_output(const char* name) {
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) != 0) return 0;
  return file_same_identity(fs_identity(name), identity_of(out)) ? 1 : 0;
}

bool fs_read_start(const char* name, std::size_t count, std::string& out) {
  out.clear();
  struct stat info;
  // Asked before the open, which would wait for a FIFO's writer.
  if (::stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting should a FIFO have taken the name since the stat; the
  // fstat below then rejects it.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  out.resize(count);
  std::size_t got = 0;
  while (ok && got < count) {
    const ssize_t n = ::read(fd, out.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file shorter than `count` is a success: 10 bytes read for a count of 64 leave 10 in `out`. A
  // failed read leaves none.
  out.resize(ok ? got : 0);
  return ok;
}

// A symbolic link is removed itself; its target stays.
int fs_remove(const char* name) {
  return ::unlink(name) == 0 ? 0 : -1;
}

int fs_is_directory(const char* name) {
  struct stat info;
  return ::stat(name, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int fs_make_directory(const char* name) {
  return ::mkdir(name, 0777) == 0 ? 0 : -1;  // the umask applies
}

// An empty `dir` adds no slash, since "/name" would point at the root.
std::string fs_join_utf8(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool fs_list_utf8(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry != "." && entry != "..") names.push_back(entry);
  }
  ::closedir(d);
  return true;
}

int fs_rename_over(const char* from, const char* to) {
  return ::rename(from, to) == 0 ? 0 : -1;
}

// Joins only: "." and ".." stay in the result, which is empty when the current directory is
// unknown.
std::string fs_absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here = fs_current_dir();
  if (here.empty()) return "";
  if (here.back() != '/') here += '/';
  return here + path;
}

bool fs_search_path(std::string& value) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  value = path;
  return true;
}

// Tests just the first component: "/usr/bin" has length 3, so the entry looked up is "/usr".
int fs_slash_names_file(const char* path) {
  if (path[0] != '/') return 0;
  const char* end = std::strchr(path + 1, '/');
  std::size_t length = end ? static_cast<std::size_t>(end - (path + 1)) : std::strlen(path + 1);
  if (length == 0) return 0;  // "/" alone or "//..." names no entry
  std::string entry(path, length + 1);
  struct stat st;
  // lstat: the entry itself counts, even a link whose target is gone.
  return ::lstat(entry.c_str(), &st) == 0 ? 1 : 0;
}
