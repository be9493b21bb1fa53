#include "host/console.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "host/messages.h"
#include "testutil.h"
#include "testutil_posix.h"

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
  int readFd = -1;
  int pipeFds[2] = {-1, -1};
  pid_t pid;
  if (onTerminal) {
    pid = forkpty_flushed(&readFd);
  } else {
    if (::pipe(pipeFds) != 0) return "pipe failed";
    pid = fork_flushed();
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

TEST_F(ConsoleTest, TheThreeConversions) {
  console_printf("[%d|%d|%lld|%%|%s]", -42, INT_MIN, LLONG_MIN, "");
  console_printf(kMsgUnknownEditType, 18);
  console_printf("%s%s", "a", "b");  // no message has two, but nothing is lost
  EXPECT_BYTES("[-42|-2147483648|-9223372036854775808|%|]Unkonwn edit type 18 appeard.\nab",
               captured);
}

// Each message is one piece of text with at most one value in it, and only of the kinds
// that console_printf knows; the list holds every message the header defines.
TEST(MessagesTest, AtMostOneConversionOfThreeKinds) {
  const std::string header = read_file(source_dir() + "/host/messages.h");
  std::size_t defined = 0;
  for (std::size_t at = 0;
       (at = header.find("inline constexpr char kMsg", at)) != std::string::npos; ++at) {
    ++defined;
  }
  EXPECT_EQ(defined, std::size(kAllMessages));
  for (const char* message : kAllMessages) {
    const std::string text = message;
    int conversions = 0;
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
      const std::string rest = text.substr(at + 1);
      const bool known =
          rest.rfind("s", 0) == 0 || rest.rfind("d", 0) == 0 || rest.rfind("lld", 0) == 0;
      EXPECT_TRUE(known) << utf8(text);
      ++conversions;
    }
    EXPECT_LE(conversions, 1) << utf8(text);
  }
}

// A file name typed in UTF-8 reaches Shift-JIS output as Shift-JIS on a UTF-8 locale,
// where code page 932 has its characters; a UTF-8 terminal shows it as typed.
TEST_F(ConsoleTest, FileNamesFollowTheLocale) {
  const std::string typed = "データ.dat";              // as a UTF-8 terminal takes it
  const std::string noCp932 = "\xF0\x9F\x98\x80.dat";  // an emoji: no code page 932 form
  const std::string notUtf8 = sjis("データ.dat");
  auto body = [&] {
    console_printf(kMsgDataOpen, typed.c_str());
    console_printf(kMsgItemOpen, noCp932.c_str());
    console_printf(kMsgTextOpen, notUtf8.c_str());
  };
  auto message = [](const char* format, const std::string& name) {
    std::string text = format;
    return text.replace(text.find("%s"), 2, name);
  };
  EXPECT_BYTES(message(kMsgDataOpen, notUtf8) + message(kMsgItemOpen, noCp932) +
                   message(kMsgTextOpen, notUtf8),
               output_of(false, "C.UTF-8", body));
  EXPECT_BYTES(message(kMsgDataOpen, typed) + message(kMsgItemOpen, noCp932) +
                   message(kMsgTextOpen, notUtf8),
               output_of(false, "C", body));
  EXPECT_BYTES(
      "DataFile:" + typed + "がオープンできません\nItemFile:" + noCp932 + "がオープンできません\n",
      output_of(true, "C.UTF-8", [&] {
        console_printf(kMsgDataOpen, typed.c_str());
        console_printf(kMsgItemOpen, noCp932.c_str());
      }));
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
