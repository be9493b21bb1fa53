/*
 * Runs programs on a pseudo-terminal by forking, then polling the master end from the test's own
 * thread. What the terminal shows reaches output_ only through drain(), which the waiting calls
 * run inside their conditions, so nothing is collected between those calls. JobShell sits on a
 * PtySession and finds its job through /proc, while FifoFeed works apart, on a FIFO's writing end.
 * A session must be started before keys are typed, and a feed connected before it is written to.
 */
#include "pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testutil.h"
#include "testutil_posix.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollStep = std::chrono::milliseconds(1);

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a zero timeout. It
// may have side effects, as the callers that drain the terminal rely on.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return 0;
  // "pid (name) S ...": the name may hold spaces and parentheses.
  const std::size_t close = text.rfind(')');
  // In "12 (a b) S 1" the last parenthesis is at 7, so the state letter is at 9.
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

pid_t first_child(pid_t parent) {
  const std::string p = std::to_string(parent);
  std::ifstream children("/proc/" + p + "/task/" + p + "/children");
  long child = -1;
  if (children >> child) return static_cast<pid_t>(child);
  return -1;
}

PtySession::~PtySession() {
  // wait_exit() sets pid_ to -1 once it has reaped the child, so a number the system may have
  // reused is not killed here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool PtySession::start(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::map<std::string, std::string>& env) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  pid_ = forkpty_flushed(&master_, &size);
  if (pid_ < 0) return false;
  // The child leaves by _exit, so the test program's exit handlers and stdio buffers are not run a
  // second time. A failed chdir or exec shows up later as status 126 or 127 from wait_exit(),
  // while start() still returns true.
  if (pid_ == 0) {
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    // The test program may ignore SIGPIPE; the child starts with the defaults.
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

void PtySession::type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool PtySession::type_queued(const std::string& keys) {
  // Input is counted at the slave end, where the program reads it. O_NOCTTY keeps this terminal
  // from becoming the test's controlling one.
  if (slave_ < 0) slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return false;
  type(keys);
  return wait_until([&] {
    int queued = 0;
    return ::ioctl(slave_, FIONREAD, &queued) == 0 && queued >= static_cast<int>(keys.size());
  });
}

void PtySession::drain(int waitMs) {
  struct pollfd pfd = {master_, POLLIN, 0};
  if (::poll(&pfd, 1, waitMs) <= 0) return;
  char buf[4096];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
}

bool PtySession::wait_for_output(const std::string& text, std::size_t from) {
  // Each search starts again at `from`, so a text split over two reads is still found.
  return wait_until([&] {
    drain(1);
    return output_.find(text, from) != std::string::npos;
  });
}

struct termios PtySession::modes() const {
  struct termios t = {};
  tcgetattr(master_, &t);
  return t;
}

int PtySession::wait_exit() {
  int wstatus = 0;
  // Draining goes on during the wait because a program blocked on a full terminal buffer would
  // never end.
  const bool ended = wait_until([&] {
    drain(1);
    return ::waitpid(pid_, &wstatus, WNOHANG) == pid_;
  });
  if (!ended) return -1;
  pid_ = -1;
  // What the program wrote just before it ended.
  for (int i = 0; i < 100; ++i) {
    struct pollfd pfd = {master_, POLLIN, 0};
    // A hang-up alone also makes poll return 1, so POLLIN decides whether anything is left to
    // read.
    if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) break;
    drain(0);
  }
  // A program ended by SIGTERM, signal 15, gives 143.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

FifoFeed::FifoFeed(std::string path) : path_(std::move(path)) {
  ::mkfifo(path_.c_str(), 0600);
}

FifoFeed::~FifoFeed() {
  close();
}

bool FifoFeed::connect() {
  const bool opened = wait_until([&] {
    // With O_NONBLOCK the open fails at once while the FIFO has no reader; a blocking open would
    // hang past the timeout.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
  });
  // Back to blocking mode, so a write to a full FIFO waits for the reader instead of failing.
  if (opened) ::fcntl(fd_, F_SETFL, 0);
  return opened;
}

bool FifoFeed::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FifoFeed::feed(const std::string& lines) {
  if (!write(lines)) return false;
  return wait_until([&] {
    int unread = 0;
    return ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0;
  });
}

void FifoFeed::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool JobShell::start(const std::string& shell, const std::string& cwd, const std::string& home) {
  const std::string path = find_program(shell);
  if (path.empty()) return false;
  std::vector<std::string> argv = {path};
  if (shell == "bash") {
    argv.insert(argv.end(), {"--norc", "--noprofile", "-i"});
  } else {
    argv.push_back("-i");
  }
  const std::map<std::string, std::string> env = {
      {"HOME", home},          {"PS1", kPrompt}, {"ENV", ""},
      {"LC_ALL", "C"},         {"TERM", "dumb"}, {"HISTFILE", home + "/history"},
      {"INPUTRC", "/dev/null"}};
  if (!pty_.start(argv, cwd, env)) return false;
  return wait_prompt(0);
}

void JobShell::run(const std::string& command) {
  pty_.type(command + "\n");
}

// Take `from` from output().size() before typing a command, or the prompt already shown satisfies
// the wait.
bool JobShell::wait_prompt(std::size_t from) {
  return pty_.wait_for_output(kPrompt, from);
}

pid_t JobShell::wait_job() {
  pid_t job = -1;
  wait_until([&] {
    job = first_child(pty_.pid());
    return job > 0;
  });
  return job;
}
