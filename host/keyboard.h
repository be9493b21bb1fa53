// The console keyboard that the ESC abort polls.
//
// The controlling terminal (/dev/tty) is read in non-canonical, no-echo mode without
// blocking. With no terminal (CI, cron, a pipe) no key is ever waiting.
#pragma once

// Opens the terminal for polling, if there is one. Safe to call more than once.
void keyboard_open();
// 1 when a keystroke is waiting, else 0 (always 0 without a terminal).
int keyboard_hit();
// Reads one waiting keystroke without echo; -1 when none could be read.
int keyboard_read();
// Puts the terminal back as it was before keyboard_open. Safe to call at any time,
// more than once, and from a signal handler.
void keyboard_restore();
