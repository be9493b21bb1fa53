// What the POSIX host files share among themselves: waits on a descriptor that an abort
// signal cuts short (host/posix/signals.cc); the terminal test and the keyboard's part in
// a stop (host/posix/keyboard.cc); a file's identity from its status.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "host/file.h"

// Wait until `fd` can be read (or written) without blocking. 1 when it can (or the
// descriptor is in error, which the read or write then reports), 0 when an abort signal
// has arrived. Other signals (SIGTSTP, SIGCONT) are waited through. A regular file
// (`regular`) is always ready: only the abort is looked at, without the three system
// calls of a wait.
int signals_wait_readable(int fd, bool regular);
int signals_wait_writable(int fd, bool regular);
// Marks an open that may wait (a FIFO without its other end): 1 before, 0 after. While it
// is marked, a second abort signal ends the process at once, since the open cannot be cut
// short when the first came just before it.
void signals_blocking_open(int on);
// 1 when `fd` is the controlling terminal itself, whose lines are data then, else 0.
int posix_is_controlling_terminal(int fd);
// keyboard_restore for a stop (SIGTSTP): the terminal stays open for keyboard_resume,
// which sets the no-echo modes again when in the foreground. Both are safe in a handler.
void keyboard_suspend();
void keyboard_resume();

inline FileIdentity identity_of(const struct stat& info) {
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.object = static_cast<std::uint64_t>(info.st_ino);
  identity.known = true;
  return identity;
}
