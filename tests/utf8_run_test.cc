// The program for UTF-8 systems, end to end: --utf8, text from outside under a UTF-8
// locale, --help and --version. Every run sets its locale itself.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/cmdline.h"
#include "driver/usage.h"
#include "host/console.h"
#include "host/messages.h"
#include "lumarin_version.h"
#include "testutil.h"

namespace {

const std::string kUnmapped = "〓";

class Utf8RunTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, const std::string& locale = "C") {
    RunOptions options;
    options.cwd = dir.path();
    options.env = {{"LC_ALL", locale}, {"LANG", "\x01unset"}, {"LC_CTYPE", "\x01unset"}};
    return run_lumarin_exe(args, options);
  }

  TempDir dir;
};

// An organizer code with no standard character stops iconv; --utf8 writes 〓 for it and
// goes on with the rest of the file.
TEST_F(Utf8RunTest, OrganizerCodeWithoutStandardCharacterBecomesTheGetaMark) {
  const std::string unmapped = "\xEC\x94";  // in no range and no row: left as it is
  dir.write("memo.dat", crlf(sjis("\"i\",\"MEM1\"\n\"D\",\"天気") + unmapped +
                             sjis("晴れ\"\n\"D\",\"次のメモ\"\n")));
  RunResult r = run({"memo.dat", "memo.txt", "--utf8"});
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(replaced_line(1) + report(2), r.out);
  EXPECT_BYTES("天気" + kUnmapped + "晴れ\n\n次のメモ\n\n", dir.read("memo.txt"));

  r = run({"memo.dat", "memo.txt"});
  EXPECT_BYTES(crlf(sjis("天気") + unmapped + sjis("晴れ\n\n次のメモ\n\n")), dir.read("memo.txt"));
}

// The layout is decided on the Shift-JIS text: a double-byte character counts two columns
// although it takes three bytes in UTF-8, and the broken character's 0x01 stays.
TEST_F(Utf8RunTest, LayoutIsTheShiftJisOne) {
  dir.write("memo.dat", crlf(sjis("\"i\",\"MEM1\"\n\"D\",\"あいうえおかきくけこ\"\n\"D\",\"ab") +
                             "\x82" + "\"\n"));
  RunResult r = run({"memo.dat", "memo.txt", "/m10", "--UTF8"});
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES("あいう\nえおか\nきくけ\nこ\n\nab\n\n", dir.read("memo.txt"));
  r = run({"memo.dat", "memo.txt", "/m10", "/d", "--utf8"});
  EXPECT_BYTES("\"i\",\"MEM1\"\nMEM1:あいうえおかきくけこ\n\nMEM1:ab\x01\n\n",
               dir.read("memo.txt"));
}

// A separator typed in UTF-8: in code page 932 in the Shift-JIS text file on a UTF-8
// locale, as typed in the UTF-8 text file; bytes as they are on any other locale.
TEST_F(Utf8RunTest, TypedSeparatorInBothEncodings) {
  dir.write("memo.dat", crlf("\"i\",\"MEM1\"\n\"D\",\"a\"\n"));
  struct Case {
    std::string locale;
    std::vector<std::string> options;
    std::string text;
  } cases[] = {
      {"C.UTF-8", {"/s＝＝＝"}, crlf("a\n" + sjis("＝＝＝\n"))},
      {"C.UTF-8", {"/s＝＝＝", "--utf8"}, "a\n＝＝＝\n"},
      {"C.UTF-8", {"--utf8", "/s＝＝＝"}, "a\n＝＝＝\n"},
      {"C", {"/s＝＝＝"}, crlf("a\n＝＝＝\n")},
      {"C", {"/s＝＝＝", "--utf8"}, "a\n＝＝＝\n"},
      // No code page 932 form, or no UTF-8 at all: as typed.
      {"C.UTF-8", {"/s\xF0\x9F\x98\x80"}, crlf("a\n\xF0\x9F\x98\x80\n")},
      {"C.UTF-8", {"/s" + sjis("＝")}, crlf("a\n" + sjis("＝\n"))},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"memo.dat", "memo.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run(args, c.locale);
    EXPECT_EQ(0, r.status) << c.locale << " " << c.options[0];
    EXPECT_BYTES(c.text, dir.read("memo.txt")) << c.locale << " " << c.options[0];
  }
}

// File names in messages to a pipe: typed, and derived from PATH.
TEST_F(Utf8RunTest, FileNamesInRedirectedMessagesFollowTheLocale) {
  RunResult r = run({"データ.dat", "out.txt"}, "C.UTF-8");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(sjis("DataFile:データ.datがオープンできません\n"), r.out);
  r = run({"データ.dat", "out.txt"}, "C");
  EXPECT_BYTES("DataFile:データ.dat" + sjis("がオープンできません\n"), r.out);

  dir.write("ビン/lumarin", read_file(lumarin_exe()));
  dir.write("a.dat", crlf("\"i\",\"MEM1\"\n"));
  RunOptions options;
  options.cwd = dir.path();
  options.env = {{"LC_ALL", "C.UTF-8"}, {"PATH", dir.file("ビン")}};
  r = run_lumarin_exe({"a.dat", "out.txt", "/i"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(sjis("ItemFile:" + dir.file("ビン/lumarin.ITM") + "がオープンできません\n"), r.out);
}

std::string captured_usage() {
  std::string screen;
  console_capture(&screen);
  show_usage();
  console_capture(nullptr);
  return screen;
}

TEST_F(Utf8RunTest, HelpAndVersion) {
  const std::string screen = captured_usage();
  for (const char* spelling : {"--help", "--HELP", "--Help"}) {
    RunResult r = run({"a.dat", spelling, "/m5"});
    EXPECT_EQ(0, r.status) << spelling;
    ASSERT_EQ(0u, r.out.rfind(screen, 0)) << spelling;
    const std::string more = r.out.substr(screen.size());
    // A line for each long option, then "-" and "--".
    const std::vector<std::string> names = long_option_names();
    EXPECT_EQ(static_cast<long>(names.size() + 2), std::count(more.begin(), more.end(), '\n'));
    for (const std::string& name : names) {
      const bool listed = more.find(" --" + name + " ") != std::string::npos ||
                          more.find(" --" + name + "=") != std::string::npos;
      EXPECT_TRUE(listed) << name;
    }
    for (const char* option :
         {"--items=FILE", "--from=sjis|utf8|auto", "--tz=ZONE", "--notes ", " - ", " -- "}) {
      EXPECT_NE(std::string::npos, more.find(option)) << option;
    }
    // The screen's own rules: no TAB, every line within 76 columns and ended.
    EXPECT_EQ(std::string::npos, more.find('\t'));
    std::size_t start = 0;
    for (std::size_t end = more.find('\n'); end != std::string::npos;
         start = end + 1, end = more.find('\n', start)) {
      EXPECT_LE(end - start, 76u) << utf8(more.substr(start, end - start));
    }
    EXPECT_EQ(more.size(), start);
  }
  // The short spellings keep the 22 lines alone.
  EXPECT_BYTES(screen, run({"/h"}).out);
  EXPECT_BYTES(screen, run({}).out);

  for (const char* spelling : {"--version", "--VERSION"}) {
    RunResult r = run({spelling, "a.dat"});
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("lumarin " LUMARIN_VERSION "\n", r.out);
  }
}

// Other words after "--" are ignored like unknown options; "--" alone still ends them.
// A mistyped long option is refused where it stands, before any file is touched.
TEST_F(Utf8RunTest, OtherLongWordsAreRefused) {
  dir.write("a.dat", crlf("\"i\",\"MEM1\"\n\"D\",\"a\"\n"));
  RunResult r = run({"a.dat", "--versions", "out.txt", "--utf-8", "--h"});
  EXPECT_EQ(2, r.status) << utf8(r.out);
  EXPECT_BYTES(message(kMsgUnknownOption, "--versions"), r.out);
  EXPECT_FALSE(dir.exists("out.txt"));

  r = run({"--", "--utf8", "out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(sjis("DataFile:--utf8がオープンできません\n"), r.out);
}

}  // namespace
