#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t kCreateMode = 0666;  // the umask applies

FileIdentity identity_of(const struct stat& info) {
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.object = static_cast<std::uint64_t>(info.st_ino);
  identity.known = true;
  return identity;
}

HostFile checked(int fd, FileIdentity& identity) {
  if (fd < 0) return kNoFile;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return kNoFile;
  }
  identity = identity_of(info);
  return fd;
}

int fd_of(HostFile file) {
  return static_cast<int>(file);
}

}  // namespace

HostFile file_open_read(const char* name, FileIdentity& identity) {
  return checked(open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY), identity);
}

HostFile file_open_write(const char* name, FileIdentity& identity) {
  return checked(open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, kCreateMode), identity);
}

bool file_truncate(HostFile file) {
  struct stat info;
  if (fstat(fd_of(file), &info) != 0) return false;
  return !S_ISREG(info.st_mode) || ftruncate(fd_of(file), 0) == 0;
}

long file_read(HostFile file, unsigned char* into, std::size_t count) {
  for (;;) {
    const ssize_t got = read(fd_of(file), into, count);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

bool file_write(HostFile file, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd_of(file), bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool file_close(HostFile file) {
  // EINTR is not retried: the descriptor is gone either way.
  return close(fd_of(file)) == 0 || errno == EINTR;
}
