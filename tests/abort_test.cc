// Stopping a run: ESC on the terminal, Ctrl-C and SIGTERM, and the terminal left as it
// was. lumarin runs on a pseudo-terminal and reads its data from a FIFO, so that the test
// decides when each line arrives.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/keyboard.h"
#include "host/messages.h"
#include "testutil.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(10);
// Long enough for lumarin to have handled what it was given and to be waiting again.
constexpr auto kSettle = std::chrono::milliseconds(200);

class AbortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPipe = signal(SIGPIPE, SIG_IGN);  // lumarin may be gone when a line is fed
    ASSERT_EQ(0, ::mkfifo(dir.file("in.fifo").c_str(), 0600));
  }
  void TearDown() override {
    if (fifo >= 0) ::close(fifo);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0) ::close(master);
    signal(SIGPIPE, oldPipe);
  }

  // Starts lumarin on a new pseudo-terminal, in the test folder, under `locale`.
  void start(const std::vector<std::string>& args, const char* locale = "C") {
    const std::string exe = lumarin_exe();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("LC_ALL", locale, 1);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
  }

  // Opens the FIFO's writing end once lumarin has opened it, feeds the first lines
  // (lumarin reads ahead as it opens its data file) and waits until lumarin has taken the
  // terminal over (no-echo mode), that is until it converts.
  void connect(const std::string& firstLines) {
    const auto deadline = Clock::now() + kTimeout;
    while ((fifo = ::open(dir.file("in.fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      ASSERT_EQ(ENXIO, errno);
      ASSERT_LT(Clock::now(), deadline) << "lumarin never opened its data file";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::fcntl(fifo, F_SETFL, 0);
    feed(firstLines);
    while (terminal_mode() & ICANON) {
      ASSERT_LT(Clock::now(), deadline) << "lumarin never took the terminal";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  tcflag_t terminal_mode() {
    struct termios t;
    EXPECT_EQ(0, tcgetattr(master, &t));
    return t.c_lflag & (ICANON | ECHO);
  }

  // Data lines for lumarin, waited for until it has read them all.
  void feed(const std::string& lines) {
    ASSERT_EQ(static_cast<ssize_t>(lines.size()), ::write(fifo, lines.data(), lines.size()));
    const auto deadline = Clock::now() + kTimeout;
    int unread = 0;
    while (::ioctl(fifo, FIONREAD, &unread) == 0 && unread > 0) {
      ASSERT_LT(Clock::now(), deadline) << "lumarin stopped reading";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(kSettle);
  }

  // Keys pressed on lumarin's terminal.
  void type(const std::string& keys) {
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), ::write(master, keys.data(), keys.size()));
    std::this_thread::sleep_for(kSettle);
  }

  // Ends the data, collects what lumarin printed and its exit status.
  void finish() {
    if (fifo >= 0) ::close(fifo);
    fifo = -1;
    const auto deadline = Clock::now() + kTimeout;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO: lumarin and its terminal are gone
      }
      ASSERT_LT(Clock::now(), deadline);
    }
    int wstatus = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &wstatus, 0));
    pid = -1;
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }

  TempDir dir;
  pid_t pid = -1;
  int master = -1;
  int fifo = -1;
  std::string out;
  int status = -1;
  sighandler_t oldPipe = SIG_DFL;
};

const std::string kHeader = "\"i\",\"MEM1\"\r\n";
std::string record(const std::string& memo) {
  return "\"D\",\"" + memo + "\"\r\n";
}

TEST_F(AbortTest, EscStopsTheRunBetweenTwoLines) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1") + record("r2"));
  // Other keys, an arrow key and a function key are swallowed.
  type("a\x1b[A\x1bOPx");
  feed(record("r3"));
  type("\x1b");
  feed(record("r4") + record("r5"));
  finish();
  EXPECT_EQ(1, status);
  EXPECT_BYTES(crlf(kMsgAborted), out);
  EXPECT_BYTES(crlf("r1\n\nr2\n\nr3\n\n"), dir.read("out.txt"));
  EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), terminal_mode());
}

TEST_F(AbortTest, CtrlCStopsTheRunLikeEsc) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1"));
  type("\x03");
  feed(record("r2"));
  finish();
  EXPECT_EQ(1, status);
  EXPECT_BYTES(crlf(kMsgAborted), out);
  EXPECT_BYTES(crlf("r1\n\n"), dir.read("out.txt"));
  EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), terminal_mode());
}

TEST_F(AbortTest, SigtermStopsTheRunLikeEsc) {
  start({"in.fifo", "out.txt", "/s"});
  connect(kHeader + record("r1") + record("r2"));
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  std::this_thread::sleep_for(kSettle);
  feed(record("r3"));
  finish();
  EXPECT_EQ(1, status);
  EXPECT_BYTES(crlf(kMsgAborted), out);
  EXPECT_BYTES(crlf("r1\nr2\n"), dir.read("out.txt"));
  EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), terminal_mode());
}

// A data file that has gone quiet never reaches the next poll: a second signal ends
// the process at once, with the terminal restored.
TEST_F(AbortTest, SecondSignalEndsAtOnce) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1"));
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  std::this_thread::sleep_for(kSettle);
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  finish();
  EXPECT_EQ(128 + SIGTERM, status);
  EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), terminal_mode());
}

TEST_F(AbortTest, NormalEndRestoresTheTerminal) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1") + record("r2"));
  type("q");
  finish();
  EXPECT_EQ(0, status);
  EXPECT_BYTES(crlf(report(2)), out);
  EXPECT_BYTES(crlf("r1\n\nr2\n\n"), dir.read("out.txt"));
  EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), terminal_mode());
}

// On a UTF-8 terminal the messages are shown in UTF-8.
TEST_F(AbortTest, MessagesOnAUtf8Terminal) {
  start({"in.fifo", "out.txt"}, "C.UTF-8");
  connect(kHeader + record("r1"));
  type("\x1b");
  feed(record("r2"));
  finish();
  EXPECT_EQ(1, status);
  EXPECT_BYTES("\r\n中止しました\r\n", out);
}

// The keystrokes that the abort poll sees. A child on a new terminal opens the keyboard
// and prints each keystroke's code until it reads "b".
TEST(KeyboardTest, EscapeSequencesAreOneKeystroke) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    keyboard_open();
    std::printf("R");
    std::fflush(stdout);
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
      if (!keyboard_hit()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      int key = keyboard_read();
      std::printf("%d,", key);
      if (key == 'b') break;
    }
    keyboard_restore();
    std::fflush(stdout);
    _exit(0);
  }
  std::string out;
  char buf[256];
  const auto deadline = Clock::now() + kTimeout;
  while (out.empty() && Clock::now() < deadline) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ASSERT_EQ("R", out);
  auto press = [&](const std::string& keys) {
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), ::write(master, keys.data(), keys.size()));
    std::this_thread::sleep_for(kSettle);
  };
  // a key; an arrow, a function key (CSI and SS3) and an Alt key; ESC pressed twice
  press("a\x1b[A\x1b[15~\x1bOP\x1bx\x1b\x1b");
  press("\x1b");  // ESC alone
  press("b");
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  int wstatus = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &wstatus, 0));
  ::close(master);
  // 256 stands for a whole escape sequence
  EXPECT_EQ("R97,256,256,256,256,27,27,27,98,", out);
}

// A file-size limit must show as a write error, not end the process with SIGXFSZ.
TEST(SignalTest, FileSizeLimitIsAWriteError) {
  TempDir dir;
  std::string data = kHeader;
  for (int i = 0; i < 5000; ++i) data += record("x");
  dir.write("a.dat", data);
  RunOptions options;
  options.exe = "/bin/sh";
  options.cwd = dir.path();
  RunResult r = run_lumarin_exe(
      {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", lumarin_exe(), "a.dat", "out.txt"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(report(5000) + kMsgBufioWrite, r.out);
}

}  // namespace
