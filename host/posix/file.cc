#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/posix/waits.h"
#include "host/signals.h"

namespace {

constexpr mode_t kCreateMode = 0666;           // the umask applies
constexpr std::size_t kPipeAtomic = PIPE_BUF;  // bytes a writable pipe takes at once

int fd_of(HostFile file) {
  return static_cast<int>(file);
}

// open(2), waiting as long as it must (a FIFO waits for its other end) unless an abort
// signal comes first: then -1.
int open_waiting(const char* name, int flags, mode_t create) {
  for (;;) {
    if (signals_abort_requested()) return -1;
    signals_blocking_open(1);
    const int fd = open(name, flags, create);
    const int error = errno;
    signals_blocking_open(0);
    if (fd >= 0 || error != EINTR) {
      errno = error;
      return fd;
    }
  }
}

int duplicate(int fd) {
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// The facts of an open descriptor; kNoFile (the descriptor closed) for a directory.
HostFile checked(int fd, FileFacts& facts) {
  if (fd < 0) return kNoFile;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return kNoFile;
  }
  facts.identity = identity_of(info);
  facts.regular = S_ISREG(info.st_mode);
  facts.terminal = isatty(fd) == 1;
  facts.keyboard = posix_is_controlling_terminal(fd) == 1;
  return fd;
}

}  // namespace

HostFile file_open_read(const char* name, FileFacts& facts) {
  facts = FileFacts();
  const int fd = std::strcmp(name, kStandardStreamName) == 0
                     ? duplicate(STDIN_FILENO)
                     : open_waiting(name, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
  return checked(fd, facts);
}

HostFile file_open_write(const char* name, FileFacts& facts) {
  facts = FileFacts();
  int fd = -1;
  if (std::strcmp(name, kStandardStreamName) == 0) {
    fd = duplicate(STDOUT_FILENO);
    facts.standard = true;
  } else {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    fd = open_waiting(name, kFlags, 0);
    if (fd < 0 && errno == ENOENT) {
      fd = open_waiting(name, kFlags | O_CREAT | O_EXCL, kCreateMode);
      facts.created = fd >= 0;
      // EEXIST: a link whose target is missing; the plain create makes the target.
      if (fd < 0 && errno == EEXIST) fd = open_waiting(name, kFlags | O_CREAT, kCreateMode);
    }
    // Another name for standard output's file or pipe writes through standard output
    // itself: at its offset, in its append mode.
    struct stat info;
    struct stat out;
    if (fd >= 0 && fstat(fd, &info) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
        info.st_dev == out.st_dev && info.st_ino == out.st_ino) {
      close(fd);
      fd = duplicate(STDOUT_FILENO);
      facts.standard = true;
    }
  }
  const bool created = facts.created;
  const bool standard = facts.standard;
  const HostFile file = checked(fd, facts);
  facts.created = created;
  facts.standard = standard;
  return file;
}

bool file_truncate(HostFile file) {
  struct stat info;
  if (fstat(fd_of(file), &info) != 0) return false;
  // An empty file (one just created, mostly) is left alone: ext4 takes a truncation to
  // nothing for a file being replaced and writes all of the new text back to the disk
  // when it is closed, which the writer then waits for.
  return !S_ISREG(info.st_mode) || info.st_size == 0 || ftruncate(fd_of(file), 0) == 0;
}

long long file_write_offset(HostFile file) {
  struct stat info;
  if (fstat(fd_of(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const int flags = fcntl(fd_of(file), F_GETFL);
  if (flags == -1) return -1;
  if ((flags & O_APPEND) != 0) return static_cast<long long>(info.st_size);
  return static_cast<long long>(lseek(fd_of(file), 0, SEEK_CUR));
}

bool file_cut(HostFile file, long long size) {
  if (size < 0 || ftruncate(fd_of(file), static_cast<off_t>(size)) != 0) return false;
  const int flags = fcntl(fd_of(file), F_GETFL);
  // An appending descriptor writes at the end, wherever its offset stands.
  return (flags != -1 && (flags & O_APPEND) != 0) ||
         lseek(fd_of(file), static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size);
}

long file_read(HostFile file, unsigned char* into, std::size_t count, bool regular) {
  for (;;) {
    // An abort signal must not look like the end of the data.
    if (!signals_wait_readable(fd_of(file), regular)) return kFileInterrupted;
    const ssize_t got = read(fd_of(file), into, count);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

FileWriteResult file_write(HostFile file, const unsigned char*& bytes, std::size_t& count,
                           bool regular) {
  while (count > 0) {
    if (!signals_wait_writable(fd_of(file), regular)) return kFileWriteInterrupted;
    // During the clean-up a write must not block outside the wait, where a second signal
    // can end it: a pipe or terminal that is writable takes this much without blocking.
    const std::size_t piece =
        signals_cleaning_up() && !regular ? std::min(count, kPipeAtomic) : count;
    const ssize_t put = write(fd_of(file), bytes, piece);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return put < 0 && errno == EPIPE ? kFileWriteBroken : kFileWriteFailed;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return kFileWritten;
}

bool file_close(HostFile file) {
  // EINTR is not retried: the descriptor is gone either way.
  return close(fd_of(file)) == 0 || errno == EINTR;
}

const char* file_host_text_mode() {
  return "wb";
}
