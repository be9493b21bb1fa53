// The standard streams as data and text file: "-", /dev/stdout and the like, where the
// messages go then, and a console that cannot be written.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/messages.h"
#include "testutil.h"

namespace {

const std::string kMemoData = crlf("\"i\",\"MEM1\"\n\"D\",\"abc\"\n\"D\",\"def\"\n");
const std::string kMemoText = crlf("abc\n\ndef\n\n");

class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("a.dat", kMemoData); }
  // Runs `script` in sh in the test folder; "$0" is lumarin.
  RunResult shell(const std::string& script, const std::string& input = "") {
    RunOptions options;
    options.exe = "/bin/sh";
    options.cwd = dir.path();
    options.stdinBytes = input;
    return run_lumarin_exe({"-c", script, lumarin_exe()}, options);
  }

  TempDir dir;
};

// Standard output as the text file, under any name that opens it: the text is exactly a
// normal run's and every message goes to standard error.
TEST_F(StreamsTest, TextFileOnStandardOutput) {
  struct Case {
    const char* script;
    const char* file;  // where the text lands; "" for standard output itself
  };
  const Case cases[] = {
      {"exec \"$0\" a.dat /dev/stdout > v.txt", "v.txt"},
      {"exec \"$0\" a.dat /proc/self/fd/1 > v.txt", "v.txt"},
      {"exec \"$0\" a.dat v.txt > v.txt", "v.txt"},
      {"exec \"$0\" a.dat - > v.txt", "v.txt"},
      {"exec \"$0\" a.dat /dev/stdout", ""},
      {"\"$0\" a.dat /dev/stdout | cat > v.txt", "v.txt"},
      {"exec \"$0\" - - < a.dat", ""},
      {"cat a.dat | \"$0\" /s - -- - | cat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ::unlink(dir.file("v.txt").c_str());
    RunResult r = shell(c.script);
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES(report(2), r.err);
    const bool separatorless = std::string(c.script).find("/s ") != std::string::npos;
    const std::string text = separatorless ? crlf("abc\ndef\n") : kMemoText;
    EXPECT_BYTES(text, *c.file ? dir.read(c.file) : r.out);
    if (*c.file) {
      EXPECT_BYTES("", r.out);
    }
  }
}

// ">>" appends: what the file held stays.
TEST_F(StreamsTest, AppendingToStandardOutputKeepsTheFile) {
  for (const char* text : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(text);
    dir.write("v.txt", "before\r\n");
    RunResult r = shell(std::string("exec \"$0\" a.dat ") + text + " >> v.txt");
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES(report(2), r.err);
    EXPECT_BYTES("before\r\n" + kMemoText, dir.read("v.txt"));
  }
}

// Every message of such a run goes to standard error, refusals of the command line
// included, wherever the text file's name stands.
TEST_F(StreamsTest, RefusalsGoToStandardErrorToo) {
  char margin[128];
  std::snprintf(margin, sizeof margin, kMsgMarginTooSmall, 5);
  RunResult r = shell("exec \"$0\" /m5 a.dat -");
  EXPECT_EQ(2, r.status);
  EXPECT_BYTES("", r.out);
  EXPECT_BYTES(margin, r.err);

  r = shell("exec \"$0\" none.dat /dev/stdout");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES("", r.out);
  EXPECT_BYTES(message(kMsgDataOpen, "none.dat"), r.err);

  // Without such a text file they stay on standard output.
  r = shell("exec \"$0\" a.dat out.txt");
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES("", r.err);
}

// Standard input or output that is the other file is refused before anything is written.
TEST_F(StreamsTest, StandardStreamThatIsTheOtherFileIsRefused) {
  RunResult r = shell("exec \"$0\" a.dat - >> a.dat");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, "-"), r.err);
  EXPECT_BYTES(kMemoData, dir.read("a.dat"));

  r = shell("exec \"$0\" - a.dat < a.dat");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, "a.dat"), r.out);
  EXPECT_BYTES(kMemoData, dir.read("a.dat"));
}

// "./-" is a file called "-", and so is "-" as the item file's name.
TEST_F(StreamsTest, AFileCalledDash) {
  dir.write("-", kMemoData);
  RunResult r = shell("exec \"$0\" ./- out.txt < /dev/null");
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(kMemoText, dir.read("out.txt"));

  dir.write("-", crlf("MEM1\n"));
  r = shell("exec \"$0\" a.dat out.txt /i- < /dev/null");
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES(kMemoText, dir.read("out.txt"));
}

// A console that cannot be written turns success into failure; a refusal keeps its status.
TEST_F(StreamsTest, ConsoleThatCannotBeWritten) {
  const struct {
    const char* script;
    int status;
  } cases[] = {
      {"exec \"$0\" a.dat out.txt > /dev/full", 1},
      {"exec \"$0\" /h > /dev/full", 1},
      {"exec \"$0\" a.dat > /dev/full", 2},
      {"exec \"$0\" a.dat - 2> /dev/full > out.txt", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(c.status, shell(c.script).status);
  }
  EXPECT_BYTES(kMemoText, dir.read("out.txt"));
}

// A standard stream closed at start takes no file's number: the data file is not written
// to as if it were the console.
TEST_F(StreamsTest, ClosedStandardStreams) {
  for (const char* closing : {">&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    ::unlink(dir.file("out.txt").c_str());
    RunResult r = shell(std::string("exec \"$0\" a.dat out.txt ") + closing);
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES(kMemoText, dir.read("out.txt"));
    EXPECT_BYTES(kMemoData, dir.read("a.dat"));
  }
}

}  // namespace
