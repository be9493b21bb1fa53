#include "host/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/keyboard.h"
#include "host/posix/waits.h"

namespace {

volatile sig_atomic_t abortSignal = 0;
volatile sig_atomic_t cleaningUp = 0;
volatile sig_atomic_t inBlockingOpen = 0;
volatile sig_atomic_t installed = 0;
// The abort signals that have our handler (not ignored at start).
sigset_t handled;

constexpr int kAbortSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT};

void set_action(int signo, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signo, &action, nullptr);
}

// Puts back the default action and sends the signal again, so that the process ends (or
// stops) the way the sender asked for, with the terminal put back first.
void redeliver(int signo) {
  set_action(signo, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
}

[[noreturn]] void die_by(int signo) {
  keyboard_restore();
  redeliver(signo);
  _exit(128 + signo);  // only if the signal could not end the process
}

// No SA_RESTART: a read, write or open that waits returns with EINTR, and the loop aborts.
// During the clean-up the signal comes in only while a write blocks, which would hold the
// process for as long as its reader likes: it ends at once.
void note_abort(int signo) {
  if (cleaningUp || (abortSignal != 0 && inBlockingOpen)) die_by(signo);
  if (abortSignal == 0) abortSignal = signo;
}

void on_fatal(int signo) {
  die_by(signo);
}

void on_stop(int signo) {
  const int saved = errno;
  keyboard_suspend();
  redeliver(signo);  // stops here until SIGCONT
  set_action(signo, on_stop, SA_RESTART);
  keyboard_resume();
  errno = saved;
}

bool install(int signo, void (*handler)(int), int flags) {
  struct sigaction old = {};
  if (sigaction(signo, nullptr, &old) != 0) return false;
  // A signal ignored on entry (nohup, a background job of a script) stays ignored.
  if (old.sa_handler == SIG_IGN) return false;
  set_action(signo, handler, flags);
  return true;
}

// 0 once an abort signal cuts waits short.
int may_go_on() {
  return abortSignal != 0 && !cleaningUp ? 0 : 1;
}

int wait_for(int fd, short events) {
  sigset_t old;
  sigprocmask(SIG_BLOCK, &handled, &old);
  // With the abort signals blocked between the test and the wait, none can slip in
  // between them: ppoll lets them in only while it waits. During the clean-up they are
  // blocked everywhere else, and let in only when the descriptor is not ready at once, so
  // that one that came in the meantime ends no write that would go through.
  sigset_t waiting = old;
  for (int signo : kAbortSignals) {
    if (sigismember(&handled, signo)) sigdelset(&waiting, signo);
  }
  int ready = 1;
  struct pollfd now = {fd, events, 0};
  if (cleaningUp && poll(&now, 1, 0) != 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ready;
  }
  for (;;) {
    if (!may_go_on()) {
      ready = 0;
      break;
    }
    struct pollfd pfd = {fd, events, 0};
    if (ppoll(&pfd, 1, nullptr, &waiting) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ready;
}

}  // namespace

void signals_install() {
  if (installed) return;
  installed = 1;
  sigemptyset(&handled);
  for (int signo : kAbortSignals) {
    if (install(signo, note_abort, 0)) sigaddset(&handled, signo);
  }
  for (int signo : kFatalSignals) install(signo, on_fatal, 0);
  install(SIGTSTP, on_stop, SA_RESTART);
  set_action(SIGPIPE, SIG_IGN, 0);
  set_action(SIGXFSZ, SIG_IGN, 0);
}

int signals_abort_requested() {
  if (abortSignal != 0 || !cleaningUp) return abortSignal;
  // Held back during the clean-up: it still ends the run once the files are closed.
  sigset_t pending;
  sigpending(&pending);
  for (int signo : kAbortSignals) {
    if (sigismember(&handled, signo) && sigismember(&pending, signo)) return signo;
  }
  return 0;
}

void signals_begin_cleanup() {
  // From here an abort signal is let in only while a write waits: then it ends the process
  // at once; otherwise the records are written first, whatever comes.
  cleaningUp = 1;
  sigprocmask(SIG_BLOCK, &handled, nullptr);
}

int signals_cleaning_up() {
  return cleaningUp;
}

void signals_die(int signo) {
  die_by(signo);
}

int signals_wait_readable(int fd, bool regular) {
  return regular ? may_go_on() : wait_for(fd, POLLIN);
}

int signals_wait_writable(int fd, bool regular) {
  return regular ? may_go_on() : wait_for(fd, POLLOUT);
}

void signals_blocking_open(int on) {
  inBlockingOpen = on ? 1 : 0;
}
