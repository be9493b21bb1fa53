#include "host/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "host/posix/waits.h"

namespace {

constexpr unsigned char kEsc = 27;
// What keyboard_read returns for a whole escape sequence (an arrow or function key):
// one keystroke that is not ESC.
constexpr int kKeySequence = 0x100;
// How long a lone ESC waits for the rest of a sequence that arrives split, in ms.
constexpr int kEscapeWaitMs = 25;
// Bytes read from the terminal at once; an escape sequence fits many times over.
constexpr std::size_t kInputSize = 64;

// The terminal while it is being polled. `ttyFd` is -1 when there is none; `saved` holds
// the modes to put back and `ours` the no-echo modes set here, valid while `engaged`.
// keyboard_restore reads them from a signal handler, hence the sig_atomic_t, and they are
// changed only with the signals blocked.
volatile sig_atomic_t ttyFd = -1;
volatile sig_atomic_t engaged = 0;
struct termios saved;
struct termios ours;

// Bytes read from the terminal and not yet handed out as keystrokes.
unsigned char input[kInputSize];
std::size_t inputStart = 0;
std::size_t inputEnd = 0;

// tcsetattr from a process that is not in the terminal's foreground group would stop
// it with SIGTTOU; with SIGTTOU blocked the call goes through.
int set_attributes(int fd, const struct termios& attributes) {
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  int result = tcsetattr(fd, TCSANOW, &attributes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return result;
}

bool in_foreground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

bool same_modes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Sets the no-echo modes when in the foreground and the terminal does not hold them,
// keeping what it held to put back. Does nothing in the background.
void engage() {
  int fd = ttyFd;
  if (fd < 0 || !in_foreground(fd)) return;
  struct termios current;
  if (tcgetattr(fd, &current) != 0) return;
  if (engaged && same_modes(current, ours)) return;
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  saved = current;
  ours = current;
  // Keys arrive one by one and unseen; ISIG stays on so that Ctrl-C still signals.
  ours.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  ours.c_cc[VMIN] = 0;
  ours.c_cc[VTIME] = 0;
  if (set_attributes(fd, ours) == 0) {
    // What was set may differ from what was asked for: compare with what holds now.
    if (tcgetattr(fd, &current) == 0) ours = current;
    engaged = 1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Puts back the modes when in the foreground and the terminal still holds ours.
void disengage() {
  int fd = ttyFd;
  if (fd < 0 || !engaged) return;
  engaged = 0;
  struct termios current;
  if (in_foreground(fd) && tcgetattr(fd, &current) == 0 && same_modes(current, ours)) {
    set_attributes(fd, saved);
  }
}

// Reads what the terminal holds into `input` (which must be empty). `waitMs` 0 does
// not wait. Returns false when nothing could be read.
bool fill_input(int waitMs) {
  int fd = ttyFd;
  if (fd < 0) return false;
  // A background job that read the terminal would be stopped with SIGTTIN.
  if (!in_foreground(fd)) return false;
  struct pollfd pfd = {fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&pfd, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  if (!(pfd.revents & POLLIN)) {
    // The terminal hung up or went bad: it will never deliver a key again.
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) keyboard_restore();
    return false;
  }
  ssize_t n;
  do {
    n = ::read(fd, input, sizeof input);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) keyboard_restore();
    return false;
  }
  inputStart = 0;
  inputEnd = static_cast<std::size_t>(n);
  return true;
}

bool input_waiting() {
  return inputStart < inputEnd;
}

// Drops the rest of an escape sequence whose ESC was just taken: a CSI sequence
// (ESC [ parameters intermediates final), an SS3 key (ESC O and one byte), or ESC and
// one byte (a key pressed with Alt).
void skip_sequence() {
  unsigned char first = input[inputStart++];
  if (first == 'O') {
    if (input_waiting()) ++inputStart;
    return;
  }
  if (first != '[') return;
  while (input_waiting()) {
    unsigned char b = input[inputStart++];
    if (b >= 0x40 && b <= 0x7E) return;  // the final byte
  }
}

}  // namespace

void keyboard_open() {
  if (ttyFd >= 0) return;
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // no controlling terminal: nothing to poll
  inputStart = inputEnd = 0;
  ttyFd = fd;
  engage();
}

int keyboard_hit() {
  if (input_waiting()) return 1;
  engage();
  return fill_input(0) ? 1 : 0;
}

int keyboard_read() {
  if (!input_waiting() && !fill_input(0)) return -1;
  unsigned char key = input[inputStart++];
  if (key != kEsc) return key;
  // The rest of a sequence comes with its ESC; a split one comes a moment later.
  if (!input_waiting() && !fill_input(kEscapeWaitMs)) return kEsc;
  // ESC pressed twice before a poll: the first one stands alone.
  if (input[inputStart] == kEsc) return kEsc;
  skip_sequence();
  return kKeySequence;
}

void keyboard_restore() {
  disengage();
  int fd = ttyFd;
  if (fd < 0) return;
  ttyFd = -1;
  ::close(fd);
}

void keyboard_suspend() {
  disengage();
}

void keyboard_resume() {
  engage();
}

int posix_is_controlling_terminal(int fd) {
  return isatty(fd) && tcgetsid(fd) == getsid(0) ? 1 : 0;
}
