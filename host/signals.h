// Signals during a run, and waits that an abort can interrupt.
//
// SIGINT, SIGTERM and SIGHUP abort the run: the first one is noted and cuts short any wait
// of the file layer (a read or write waiting for its pipe, an open waiting for a FIFO's
// other end), so that the run stops at once, writes what it has converted and then ends by
// that signal (signals_die).
// One that arrives during the clean-up (signals_begin_cleanup) ends the process at once.
// SIGQUIT, SIGUSR1/2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU and SIGABRT put the terminal back,
// then take their default action. SIGTSTP puts the terminal back and stops the process; when
// it goes on, the keyboard's modes are set again. SIGPIPE and SIGXFSZ are ignored, so that a
// vanished reader or a file-size limit shows as a write error. Fault signals are left alone.
// A signal that was ignored when the program started stays ignored.
#pragma once

// Installs the handlers. Safe to call more than once.
void signals_install();
// The abort signal that has arrived (SIGINT, SIGTERM or SIGHUP), or 0.
int signals_abort_requested();
// The run cleans up (after an abort, or at its end): waits are no longer cut short, and
// the abort signals are held back except while a write waits (its reader takes nothing),
// when one ends the process at once. One held back still counts for
// signals_abort_requested.
void signals_begin_cleanup();
// 1 once signals_begin_cleanup was called. Writes of the clean-up are made in pieces that
// cannot block once the descriptor is writable.
int signals_cleaning_up();
// Ends the process by `signo` with its default action, the terminal put back first.
[[noreturn]] void signals_die(int signo);
