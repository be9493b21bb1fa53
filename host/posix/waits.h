// What the POSIX host files share among themselves: waits on a descriptor that an abort
// signal cuts short (host/posix/signals.cc), and the terminal test (host/posix/keyboard.cc).
#pragma once

// Wait until `fd` can be read (or written) without blocking. 1 when it can (or the
// descriptor is in error, which the read or write then reports), 0 when an abort signal
// has arrived. Other signals (SIGTSTP, SIGCONT) are waited through.
int signals_wait_readable(int fd);
int signals_wait_writable(int fd);
// Marks an open that may wait (a FIFO without its other end): 1 before, 0 after. While it
// is marked, a second abort signal ends the process at once, since the open cannot be cut
// short when the first came just before it.
void signals_blocking_open(int on);
// 1 when `fd` is the controlling terminal itself, whose lines are data then, else 0.
int posix_is_controlling_terminal(int fd);
