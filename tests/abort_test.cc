// Stopping a run and the terminal it leaves: ESC, Ctrl-C, SIGTERM, SIGHUP and the fatal
// signals, a stop under a job-control shell, a run that ends in the background, and the
// terminal as data file. lumarin runs on a pseudo-terminal and reads its data from a FIFO,
// so that the test decides when each line arrives.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/keyboard.h"
#include "host/messages.h"
#include "pty_session.h"
#include "testutil.h"
#include "testutil_posix.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(10);
constexpr tcflag_t kCanonicalEcho = ICANON | ECHO;

const std::string kHeader = "\"i\",\"MEM1\"\r\n";
std::string record(const std::string& memo) {
  return "\"D\",\"" + memo + "\"\r\n";
}

class AbortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPipe = signal(SIGPIPE, SIG_IGN);  // lumarin may be gone when a line is fed
  }
  void TearDown() override { signal(SIGPIPE, oldPipe); }

  // Starts lumarin on a new pseudo-terminal, in the test folder, under `locale`, and
  // connects the FIFO once lumarin opened it.
  void start(const std::vector<std::string>& args, const char* locale = "C") {
    std::vector<std::string> argv = {lumarin_exe()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(pty.start(argv, dir.path(), {{"LC_ALL", locale}}));
  }
  // Feeds the first lines and waits until lumarin has taken the terminal over (no-echo
  // mode), that is until it converts.
  void connect(const std::string& firstLines) {
    ASSERT_TRUE(fifo.connect()) << "lumarin never opened its data file";
    ASSERT_TRUE(fifo.feed(firstLines));
    ASSERT_TRUE(wait_until([&] { return (pty.echo_modes() & ICANON) == 0; }))
        << "lumarin never took the terminal";
  }
  // Waits until lumarin sleeps, waiting for more data.
  void wait_blocked() {
    ASSERT_TRUE(wait_until([&] { return process_state(pty.pid()) == 'S'; }));
  }
  int finish() {
    fifo.close();
    return pty.wait_exit();
  }

  TempDir dir;
  PtySession pty;
  FifoFeed fifo{dir.file("in.fifo")};
  sighandler_t oldPipe = SIG_DFL;
};

TEST_F(AbortTest, EscStopsTheRunBetweenTwoLines) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1") + record("r2"));
  // Other keys, an arrow key and a function key are swallowed.
  ASSERT_TRUE(pty.type_queued("a\x1b[A\x1bOPx"));
  ASSERT_TRUE(fifo.feed(record("r3")));
  ASSERT_TRUE(pty.type_queued("\x1b"));
  fifo.feed(record("r4") + record("r5"));
  EXPECT_EQ(1, finish());
  EXPECT_BYTES(crlf(kMsgAborted), pty.output());
  EXPECT_BYTES(crlf("r1\n\nr2\n\nr3\n\n"), dir.read("out.txt"));
  EXPECT_EQ(kCanonicalEcho, pty.echo_modes());
}

// Ctrl-C acts while the read waits, keeps what was converted and ends by SIGINT, so that a
// calling shell loop stops too.
TEST_F(AbortTest, CtrlCDuringABlockedReadEndsBySigint) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1") + record("r2"));
  wait_blocked();
  pty.type("\x03");
  EXPECT_EQ(128 + SIGINT, pty.wait_exit());
  EXPECT_BYTES(crlf(kMsgAborted), pty.output());
  EXPECT_BYTES(crlf("r1\n\nr2\n\n"), dir.read("out.txt"));
  EXPECT_EQ(kCanonicalEcho, pty.echo_modes());
}

// An open that waits (a FIFO that no one writes) yields to a signal too: an abort, not a
// file that cannot be opened, and no text file is made.
TEST_F(AbortTest, SignalDuringAnOpenThatWaits) {
  start({"in.fifo", "out.txt"});
  wait_blocked();
  ASSERT_EQ(0, ::kill(pty.pid(), SIGTERM));
  EXPECT_EQ(128 + SIGTERM, pty.wait_exit());
  EXPECT_BYTES(crlf(kMsgAborted), pty.output());
  EXPECT_FALSE(dir.exists("out.txt"));
}

// The first SIGTERM acts at once; the second one comes too late to lose anything.
TEST_F(AbortTest, TwoSigtermsOnAQuietFifoKeepTheRecords) {
  start({"in.fifo", "out.txt", "/s"});
  connect(kHeader + record("r1") + record("r2"));
  wait_blocked();
  ASSERT_EQ(0, ::kill(pty.pid(), SIGTERM));
  ::kill(pty.pid(), SIGTERM);
  EXPECT_EQ(128 + SIGTERM, pty.wait_exit());
  EXPECT_BYTES(crlf(kMsgAborted), pty.output());
  EXPECT_BYTES(crlf("r1\nr2\n"), dir.read("out.txt"));
  EXPECT_EQ(kCanonicalEcho, pty.echo_modes());
}

// SIGHUP in the middle of a large run: the text holds whole records only, not a block cut
// in the middle of one.
TEST_F(AbortTest, SighupDuringALargeRunLeavesWholeRecords) {
  constexpr int kRecords = 400000;
  start({"in.fifo", "out.txt"});
  connect(kHeader);
  std::string data;
  std::string good;
  for (int i = 0; i < kRecords; ++i) {
    char memo[32];
    std::snprintf(memo, sizeof memo, "record %06d", i);
    data += record(memo);
    good += crlf(std::string(memo) + "\n\n");
  }
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    constexpr std::size_t kChunk = 65536;
    for (std::size_t at = 0; at < data.size() && !stop; at += kChunk) {
      if (!fifo.write(data.substr(at, kChunk))) break;
    }
  });
  const bool written = wait_until([&] { return dir.read("out.txt").size() > 3 * 60000; });
  ASSERT_EQ(0, ::kill(pty.pid(), SIGHUP));
  const int status = pty.wait_exit();
  stop = true;
  fifo.close();
  writer.join();
  ASSERT_TRUE(written);
  EXPECT_EQ(128 + SIGHUP, status);
  const std::string text = dir.read("out.txt");
  ASSERT_LT(text.size(), good.size()) << "the run ended before the signal";
  EXPECT_TRUE(good.compare(0, text.size(), text) == 0) << "not a prefix of the good text";
  const std::string oneRecord = crlf("record 000000\n\n");
  EXPECT_EQ(0u, text.size() % oneRecord.size()) << "a record was cut";
}

// A write that hangs (a reader that takes nothing) is cut short by the first signal too; a
// second one during the clean-up, whose write hangs again, ends the process at once.
TEST_F(AbortTest, SecondSignalEndsAHangingCleanUp) {
  std::string data = kHeader;
  for (int i = 0; i < 40000; ++i) data += record("a record that fills the pipe");
  dir.write("a.dat", data);
  ASSERT_EQ(0, ::mkfifo(dir.file("out.fifo").c_str(), 0600));
  const int reader = ::open(dir.file("out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  start({"a.dat", "out.fifo"});
  ASSERT_TRUE(wait_until([&] { return process_state(pty.pid()) == 'S'; }));
  ASSERT_EQ(0, ::kill(pty.pid(), SIGTERM));
  ASSERT_TRUE(pty.wait_for_output(crlf(kMsgAborted)));
  ASSERT_TRUE(wait_until([&] { return process_state(pty.pid()) == 'S'; }));
  ASSERT_EQ(0, ::kill(pty.pid(), SIGTERM));
  EXPECT_EQ(128 + SIGTERM, pty.wait_exit());
  ::close(reader);
}

// A write that hangs and is cut short by the signal keeps its bytes for the clean-up: once
// the reader takes them, the text is whole records, ended by the signal.
TEST_F(AbortTest, AbortDuringAHangingWriteKeepsWholeRecords) {
  std::string data = kHeader;
  for (int i = 0; i < 40000; ++i) data += record("a record that fills the pipe");
  dir.write("a.dat", data);
  ASSERT_EQ(0, ::mkfifo(dir.file("out.fifo").c_str(), 0600));
  const int reader = ::open(dir.file("out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  start({"a.dat", "out.fifo"});
  ASSERT_TRUE(wait_until([&] { return process_state(pty.pid()) == 'S'; }));
  ASSERT_EQ(0, ::kill(pty.pid(), SIGTERM));
  ASSERT_TRUE(pty.wait_for_output(crlf(kMsgAborted)));
  std::string text;
  char buf[65536];
  ASSERT_TRUE(wait_until([&] {
    const ssize_t n = ::read(reader, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    return n == 0;  // lumarin has closed the text file
  }));
  ::close(reader);
  EXPECT_EQ(128 + SIGTERM, pty.wait_exit());
  const std::string one = crlf("a record that fills the pipe\n\n");
  ASSERT_GE(text.size(), 65536u) << "the pipe's own share at least";
  EXPECT_EQ(0u, text.size() % one.size()) << "a record was cut";
  std::string good;
  while (good.size() < text.size()) good += one;
  EXPECT_TRUE(good == text) << "not whole records";
}

// The other fatal signals take their default action, with the terminal put back first.
TEST_F(AbortTest, FatalSignalsRestoreTheTerminal) {
  for (int signo : {SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signo);
    PtySession session;
    FifoFeed feed(dir.file("fatal.fifo"));
    ASSERT_TRUE(
        session.start({lumarin_exe(), "fatal.fifo", "out.txt"}, dir.path(), {{"LC_ALL", "C"}}));
    ASSERT_TRUE(feed.connect());
    ASSERT_TRUE(feed.feed(kHeader + record("r1")));
    ASSERT_TRUE(wait_until([&] { return (session.echo_modes() & ICANON) == 0; }));
    ASSERT_EQ(0, ::kill(session.pid(), signo));
    EXPECT_EQ(128 + signo, session.wait_exit());
    EXPECT_EQ(kCanonicalEcho, session.echo_modes());
    ::unlink(dir.file("fatal.fifo").c_str());
  }
}

// A signal ignored when the program starts (nohup, a script's background job) stays so.
TEST_F(AbortTest, SignalsIgnoredAtStartStayIgnored) {
  ASSERT_TRUE(
      pty.start({"/bin/sh", "-c", "trap '' INT HUP; exec \"$0\" in.fifo out.txt", lumarin_exe()},
                dir.path(), {{"LC_ALL", "C"}}));
  connect(kHeader + record("r1"));
  pty.type("\x03");
  ::kill(pty.pid(), SIGHUP);
  ASSERT_TRUE(fifo.feed(record("r2")));
  EXPECT_EQ(0, finish());
  EXPECT_BYTES(crlf(report(2)), pty.output());
  EXPECT_BYTES(crlf("r1\n\nr2\n\n"), dir.read("out.txt"));
}

TEST_F(AbortTest, NormalEndRestoresTheTerminal) {
  start({"in.fifo", "out.txt"});
  connect(kHeader + record("r1") + record("r2"));
  ASSERT_TRUE(pty.type_queued("q"));
  EXPECT_EQ(0, finish());
  EXPECT_BYTES(crlf(report(2)), pty.output());
  EXPECT_BYTES(crlf("r1\n\nr2\n\n"), dir.read("out.txt"));
  EXPECT_EQ(kCanonicalEcho, pty.echo_modes());
}

// On a UTF-8 terminal the messages are shown in UTF-8.
TEST_F(AbortTest, MessagesOnAUtf8Terminal) {
  start({"in.fifo", "out.txt"}, "C.UTF-8");
  connect(kHeader + record("r1"));
  ASSERT_TRUE(pty.type_queued("\x1b"));
  fifo.feed(record("r2"));
  EXPECT_EQ(1, finish());
  EXPECT_BYTES("\r\n中止しました\r\n", pty.output());
}

// The terminal as data file: every typed line is data until Ctrl-D; the keyboard is not
// polled, so the terminal keeps its modes and nothing typed is lost.
TEST_F(AbortTest, TheTerminalAsDataFile) {
  for (const char* name : {"-", "/dev/tty"}) {
    SCOPED_TRACE(name);
    PtySession session;
    ASSERT_TRUE(session.start({lumarin_exe(), name, "out.txt"}, dir.path(), {{"LC_ALL", "C"}}));
    for (const char* line :
         {"\"i\",\"MEM1\"", "\"D\",\"one\"", "\"D\",\"two\"", "\"D\",\"three\""}) {
      const std::size_t shown = session.output().size();
      session.type(std::string(line) + "\n");
      ASSERT_TRUE(session.wait_for_output(std::string(line) + "\r\n", shown));  // echoed
      EXPECT_EQ(kCanonicalEcho, session.echo_modes());
    }
    session.type("\x04");
    EXPECT_EQ(0, session.wait_exit());
    EXPECT_NE(std::string::npos, session.output().find(crlf(report(3)))) << utf8(session.output());
    EXPECT_BYTES(crlf("one\n\ntwo\n\nthree\n\n"), dir.read("out.txt"));
  }
}

// Ctrl-C still stops a run that reads the terminal, with the lines typed before it kept.
TEST_F(AbortTest, CtrlCStopsARunThatReadsTheTerminal) {
  ASSERT_TRUE(pty.start({lumarin_exe(), "-", "out.txt"}, dir.path(), {{"LC_ALL", "C"}}));
  pty.type("\"i\",\"MEM1\"\n\"D\",\"one\"\n");
  ASSERT_TRUE(pty.wait_for_output("\"D\",\"one\"\r\n"));
  ASSERT_TRUE(wait_until([&] { return process_state(pty.pid()) == 'S'; }));
  pty.type("\"D\",\"half a li");
  pty.type("\x03");
  EXPECT_EQ(128 + SIGINT, pty.wait_exit());
  EXPECT_NE(std::string::npos, pty.output().find(crlf(kMsgAborted)));
  EXPECT_BYTES(crlf("one\n\n"), dir.read("out.txt"));
  EXPECT_EQ(kCanonicalEcho, pty.echo_modes());
}

// Ctrl-Z under a job-control shell: the terminal is canonical with echo while the run is
// stopped (the shell can read its commands), and after `fg` ESC stops the run again.
TEST_F(AbortTest, CtrlZAndFgUnderDash) {
  TempDir home;
  JobShell shell;
  if (!shell.start("dash", dir.path(), home.path())) GTEST_SKIP() << "no dash here";
  PtySession& term = shell.pty();
  shell.run(lumarin_exe() + " in.fifo out.txt");
  const pid_t job = shell.wait_job();
  ASSERT_GT(job, 0);
  ASSERT_TRUE(fifo.connect());
  ASSERT_TRUE(fifo.feed(kHeader + record("r1")));
  ASSERT_TRUE(wait_until([&] { return (term.echo_modes() & ICANON) == 0; }));

  std::size_t shown = term.output().size();
  term.type("\x1a");
  ASSERT_TRUE(wait_until([&] { return process_state(job) == 'T'; }));
  ASSERT_TRUE(shell.wait_prompt(shown));
  EXPECT_EQ(kCanonicalEcho, term.echo_modes());

  shown = term.output().size();
  shell.run("fg");
  ASSERT_TRUE(wait_until([&] { return (term.echo_modes() & ICANON) == 0; }))
      << "the no-echo modes were not set again";
  ASSERT_TRUE(term.type_queued("\x1b"));
  ASSERT_TRUE(fifo.feed(record("r2")));
  ASSERT_TRUE(term.wait_for_output(crlf(kMsgAborted), shown));
  ASSERT_TRUE(shell.wait_prompt(shown));
  shown = term.output().size();
  shell.run("echo status=$?");
  EXPECT_TRUE(term.wait_for_output("status=1", shown));
  EXPECT_BYTES(crlf("r1\n\n"), dir.read("out.txt"));
  EXPECT_EQ(kCanonicalEcho, term.echo_modes());
}

// A run stopped, sent to the background with `bg` and ending there leaves the terminal's
// modes to the shell in the foreground (readline's own, not canonical).
TEST_F(AbortTest, BackgroundEndLeavesTheShellsModes) {
  TempDir home;
  JobShell shell;
  if (!shell.start("bash", dir.path(), home.path())) GTEST_SKIP() << "no bash here";
  PtySession& term = shell.pty();
  shell.run(lumarin_exe() + " in.fifo out.txt");
  const pid_t job = shell.wait_job();
  ASSERT_GT(job, 0);
  ASSERT_TRUE(fifo.connect());
  ASSERT_TRUE(fifo.feed(kHeader + record("r1")));
  ASSERT_TRUE(wait_until([&] { return (term.echo_modes() & ICANON) == 0; }));

  std::size_t shown = term.output().size();
  term.type("\x1a");
  ASSERT_TRUE(wait_until([&] { return process_state(job) == 'T'; }));
  ASSERT_TRUE(shell.wait_prompt(shown));
  shown = term.output().size();
  shell.run("bg");
  ASSERT_TRUE(wait_until([&] { return process_state(job) == 'S'; }));
  ASSERT_TRUE(shell.wait_prompt(shown));
  const struct termios readline = term.modes();

  ASSERT_TRUE(fifo.feed(record("r2")));
  fifo.close();
  ASSERT_TRUE(wait_until([&] {
    const char state = process_state(job);
    return state == 0 || state == 'Z';
  }));
  const struct termios after = term.modes();
  EXPECT_EQ(readline.c_lflag, after.c_lflag);
  EXPECT_EQ(readline.c_iflag, after.c_iflag);
  EXPECT_EQ(readline.c_cc[VMIN], after.c_cc[VMIN]);
  EXPECT_EQ(readline.c_cc[VTIME], after.c_cc[VTIME]);
  EXPECT_BYTES(crlf("r1\n\nr2\n\n"), dir.read("out.txt"));
}

// The keystrokes that the abort poll sees. A child on a new terminal opens the keyboard
// and prints each keystroke's code until it reads "b".
TEST(KeyboardTest, EscapeSequencesAreOneKeystroke) {
  int master = -1;
  pid_t pid = forkpty_flushed(&master);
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
      std::fflush(stdout);
      if (key == 'b') break;
    }
    keyboard_restore();
    std::fflush(stdout);
    _exit(0);
  }
  std::string out;
  char buf[256];
  // Reads what the child prints until `wanted` stands at the end of it.
  auto shown = [&](const std::string& wanted) {
    return wait_until([&] {
      struct pollfd pfd = {master, POLLIN, 0};
      if (::poll(&pfd, 1, 1) == 1) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<size_t>(n));
      }
      return out.size() >= wanted.size() &&
             out.compare(out.size() - wanted.size(), wanted.size(), wanted) == 0;
    });
  };
  auto press = [&](const std::string& keys) {
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), ::write(master, keys.data(), keys.size()));
  };
  ASSERT_TRUE(shown("R"));
  // a key; an arrow, a function key (CSI and SS3) and an Alt key; ESC pressed twice
  press("a\x1b[A\x1b[15~\x1bOP\x1bx\x1b\x1b");
  ASSERT_TRUE(shown("27,27,"));
  press("\x1b");  // ESC alone
  ASSERT_TRUE(shown("27,27,27,"));
  press("b");
  ASSERT_TRUE(shown("98,"));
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
  EXPECT_BYTES(kMsgBufioWrite + report(5000), r.out);
}

}  // namespace
