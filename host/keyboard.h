// The console keyboard that the ESC abort polls.
//
// The controlling terminal (/dev/tty) is read in non-canonical, no-echo mode without
// blocking. With no terminal (CI, cron, a pipe) no key is ever waiting. The terminal's
// modes are changed only while the process is in its foreground, and put back only when
// it still holds the modes set here, so that a run in the background never overwrites
// what the shell in the foreground uses.
#pragma once

// Opens the terminal for polling, if there is one, and sets the no-echo modes when in the
// foreground. Safe to call more than once.
void keyboard_open();
// 1 when a keystroke is waiting, else 0 (always 0 without a terminal or in the
// background). When in the foreground and the terminal no longer holds the no-echo modes
// (after a stop and `fg`), they are set again first.
int keyboard_hit();
// Reads one waiting keystroke without echo; -1 when none could be read.
int keyboard_read();
// Puts the terminal's modes back as they were and closes it. Safe to call at any time,
// more than once, and from a signal handler.
void keyboard_restore();
