// The POSIX test helpers that have no Windows side.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>

// fork() and forkpty() with every standard stream flushed first: a child that writes to
// one must not write the output the parent had buffered (gtest's, when it is piped) too.
pid_t fork_flushed();
pid_t forkpty_flushed(int* master, const struct winsize* size = nullptr);
