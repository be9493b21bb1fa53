/*
 * Checks the help screen against a copy built here line by line in Shift-JIS, apart from the code
 * that prints it. The copy is joined into one text and compared with what usage_screen() returns
 * and with what the built program writes to its standard output. A separate test splits the
 * returned screen again and checks each line's byte length and the alignment of the labels, so a
 * slip made in both copies still shows.
 */
#include "driver/usage.h"

#include <string>
#include <vector>

#include "host/console.h"
#include "lumarin_version.h"
#include "testutil.h"

namespace {

std::string indent(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// The screen written out line by line from what the user is to see. The characters that
// a Shift-JIS encoder may spell differently are put in as the exact bytes wanted.
std::vector<std::string> expected_lines() {
  const std::string fullHyphen = bytes({0x81, 0x7C});
  const std::string ideographicSpace = bytes({0x81, 0x40});
  // One byte each: the Usage line is 49 bytes up to here, then 3 for the dots and 1 for the
  // bracket, 53 in all.
  const std::string middleDots = bytes({0xA5, 0xA5, 0xA5});
  const std::string fullComma = bytes({0x81, 0x43});
  const std::string ideographicComma = bytes({0x81, 0x41});
  return {
      sjis("Lumarin   : Ｌｕｍａｒｉｎ") + ideographicSpace +
          sjis("Ｕｔｉｌｉｔｙ        Version " LUMARIN_VERSION),
      indent(20) + "From the Lumarin project. Free to use, copy and pass on.",
      indent(2) + sjis("Function: ザウルス") + fullComma + sjis("ＰＶ") + fullHyphen +
          sjis("Ｆ１") + fullComma + sjis("ＤＢ") + fullHyphen +
          sjis("Ｚのデータをパソコンで読めるように変"),
      indent(12) + sjis("換します"),
      indent(12) + sjis("一つのファイルにまとめられた複数の種類のデータを一度に処理するこ"),
      indent(12) + sjis("とができます"),
      indent(12) + sjis("電子手帳でしか読めない記号は変換しません"),
      indent(2) + "Usage   : Lumarin data-file text-file [/Option " + middleDots + "]",
      indent(2) + sjis("Option  : /i[ﾌｧｲﾙ]項目ファイル"),
      indent(20) + sjis("項目ファイルに定義された項目を出力対象とする"),
      indent(20) + sjis("ﾌｧｲﾙ名省略時はLumarin.") + "EXE" +
          sjis("と同じﾃﾞｨﾚｸﾄﾘのLumarin.ITMを使用"),
      indent(20) + sjis("ｵﾌﾟｼｮﾝを省略すると\"MEM1\"のみ"),
      indent(12) + sjis("/sXXXX  データ毎に指定のセパレータを挿入する"),
      indent(20) + sjis("/sのみのときは無し"),
      indent(20) + sjis("省略すると空行"),
      indent(12) + sjis("/mNNN   指定のマージンでデータを折り返す"),
      indent(20) + sjis("省略すると80桁"),
      indent(12) + sjis("/t      タブの代わりにスペースを使う"),
      indent(12) + sjis("/d      データ形式で出力する"),
      indent(12) + "/h      Help",
      indent(2) + sjis("Notice  : [ESC]で中止します"),
      indent(12) + sjis("オプションでは'/'の変わりに'-'も使え") + ideographicComma +
          sjis("大文字小文字を区別しません"),
  };
}

std::string expected_screen() {
  std::string screen;
  for (const std::string& line : expected_lines()) screen += line + "\n";
  return screen;
}

// Empty lines are kept and the newlines dropped: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  // Text after the last newline counts as a line, but a final newline adds no empty one, so the
  // line count matches the table of lengths.
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

}  // namespace

TEST(Usage, PrintsTheScreenByteForByte) {
  EXPECT_BYTES(expected_screen(), usage_screen());
}

TEST(Usage, LinesHaveTheirByteLengthsAndNoTab) {
  // Lengths are in Shift-JIS bytes, where a full-width character takes two and a half-width kana
  // one, as on the screen. The fourth line is 12 blanks and four full-width characters: 12 + 8 =
  // 20.
  const std::size_t kLengths[] = {62, 76, 76, 20, 76, 24, 52, 53, 32, 64, 77,
                                  48, 56, 38, 34, 52, 34, 48, 40, 24, 29, 76};
  std::string screen = usage_screen();
  // Stops here on an empty screen, since back() needs at least one character.
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ('\n', screen.back());
  EXPECT_EQ(std::string::npos, screen.find('\t'));
  std::vector<std::string> lines = split_lines(screen);
  // Must stop the test on a mismatch: the loops below index `lines` by the table and by fixed
  // numbers up to 20.
  ASSERT_EQ(std::size(kLengths), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(kLengths[i], lines[i].size()) << "line " << i + 1 << ": " << utf8(lines[i]);
  }
  // The notice ends in column 76, like the longest lines.
  EXPECT_NE(' ', lines[1].back());
  EXPECT_EQ(' ', lines[1].front());
  // The labels' colons line up in column 11, followed by one space.
  for (std::size_t i : {0u, 2u, 7u, 8u, 20u}) {
    // "Lumarin" and three blanks, or two blanks, "Usage" and three more, both put the colon at
    // offset 10.
    EXPECT_EQ(": ", lines[i].substr(10, 2)) << "line " << i + 1;
  }
}

TEST(Usage, SameScreenForNoArgumentsAndEveryHelpSpelling) {
  TempDir dir;
  dir.write("in.dat", crlf("\"i\",\"MEM1\"\n\"D\",\"abc\"\n"));
  for (const auto& args : help_command_lines()) {
    std::string shown;
    for (const auto& a : args) shown += " " + a;
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = run_lumarin_exe(args, options);
    EXPECT_EQ(0, r.status) << "args:" << shown;
    EXPECT_BYTES(expected_screen(), r.out) << "args:" << shown;
    // All runs share the folder, so a file written by one spelling also fails those after it.
    EXPECT_FALSE(dir.exists("out.txt")) << "args:" << shown;
  }
}
