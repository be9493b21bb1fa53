#include "host/console.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "host/messages.h"
#include "testutil.h"

namespace {

class ConsoleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    console_capture(&captured);
  }

  std::string captured;
};

// Standard output of `body` run in a child process under `locale`, on a terminal (raw
// output, no CR added) or on a pipe.
std::string output_of(bool onTerminal, const char* locale, const std::function<void()>& body) {
  std::fflush(stdout);
  int readFd = -1;
  int pipeFds[2] = {-1, -1};
  pid_t pid;
  if (onTerminal) {
    pid = forkpty(&readFd, nullptr, nullptr, nullptr);
  } else {
    if (::pipe(pipeFds) != 0) return "pipe failed";
    pid = ::fork();
    readFd = pipeFds[0];
  }
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    if (!onTerminal) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    } else {
      struct termios t;
      tcgetattr(STDOUT_FILENO, &t);
      t.c_oflag &= static_cast<tcflag_t>(~OPOST);
      tcsetattr(STDOUT_FILENO, TCSANOW, &t);
    }
    setenv("LC_ALL", locale, 1);
    console_capture(nullptr);
    body();
    console_flush();
    _exit(0);
  }
  if (!onTerminal) ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(readFd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  ::close(readFd);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return out;
}

TEST_F(ConsoleTest, CaptureKeepsShiftJisBytes) {
  const std::string name = sjis("データ.dat");
  console_printf(kMsgDataOpen, name.c_str());
  console_puts(kMsgAborted);
  console_printf(kMsgReport, 40000LL);
  console_write("a\0b", 3);
  EXPECT_BYTES(sjis("DataFile:データ.datがオープンできません\n\n中止しました\n"
                    "40000件のデータを処理しました\n") +
                   std::string("a\0b", 3),
               captured);
}

// Only the format's text is transcoded; a file name goes out as the user typed it.
TEST_F(ConsoleTest, Utf8TerminalSeesUtf8) {
  const std::string name = sjis("データ.dat");
  std::string out = output_of(true, "C.UTF-8", [&] {
    console_printf(kMsgDataOpen, name.c_str());
    console_puts(kMsgAborted);
    console_printf(kMsgReport, 123456789012LL);
    console_write("\x80|\x82", 3);  // no Shift-JIS character, and a lone lead byte
  });
  EXPECT_BYTES("DataFile:" + name + "がオープンできません\n\n中止しました\n" +
                   "123456789012件のデータを処理しました\n?|?",
               out);
}

TEST_F(ConsoleTest, Utf8TerminalFormatsLikePrintf) {
  std::string out = output_of(true, "C.UTF-8", [] {
    console_printf("[%5d|%-4s|%lld|%%|%c|%.2s|%*d|%-*d|%.*s|%x|%zu|%hd|%05.1f]", 42, "ab", -7LL,
                   'z', "xyz", 4, 3, 3, 9, 1, "pq", 255u, static_cast<size_t>(8),
                   static_cast<short>(-2), 2.5);
    console_printf("%s", "");
  });
  EXPECT_BYTES("[   42|ab  |-7|%|z|xy|   3|9  |p|ff|8|-2|002.5]", out);
}

TEST_F(ConsoleTest, RedirectedOrNonUtf8OutputStaysShiftJis) {
  auto body = [] {
    console_printf(kMsgDataOpen, "a.dat");
    console_puts(kMsgParamCount);
  };
  const std::string expected =
      std::string(sjis("DataFile:a.datがオープンできません\n")) + kMsgParamCount;
  EXPECT_BYTES(expected, output_of(false, "C.UTF-8", body));
  EXPECT_BYTES(expected, output_of(true, "C", body));
}

}  // namespace
