#include "host/signals.h"

#include <signal.h>

#include "host/keyboard.h"

namespace {

volatile sig_atomic_t abortRequested = 0;
volatile sig_atomic_t installed = 0;

// Puts back the default action and sends the signal again, so that the process ends the
// way the sender asked for, with the terminal restored first.
void die_by(int signo) {
  keyboard_restore();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
}

// The first Ctrl-C or SIGTERM is only noted: the next abort poll ends the run between two
// lines. A second one before that poll (the data file may be a pipe that has gone quiet)
// ends the process at once.
void note_abort(int signo) {
  if (abortRequested) {
    die_by(signo);
    return;
  }
  abortRequested = 1;
}

void install(int signo, void (*handler)(int)) {
  struct sigaction old = {};
  if (sigaction(signo, nullptr, &old) != 0) return;
  // A signal ignored on entry (nohup, a background job) stays ignored.
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signo, &action, nullptr);
}

void ignore(int signo) {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

}  // namespace

void signals_install() {
  if (installed) return;
  installed = 1;
  install(SIGINT, note_abort);
  install(SIGTERM, note_abort);
  // These still end the process, but not with the terminal left in no-echo mode.
  install(SIGHUP, die_by);
  install(SIGQUIT, die_by);
  // A vanished reader or a file-size limit must show as a write error.
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

int signals_abort_requested() {
  return abortRequested ? 1 : 0;
}
