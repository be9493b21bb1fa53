// Data files saved in UTF-8: the window that tells them from Shift-JIS, the conversion to
// code page 932 with its table of extra forms, and whole conversions of such files.
#include "record/utf8_input.h"

#include <filesystem>
#include <string>
#include <vector>

#include "charset/utf8.h"
#include "record/convert.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class Utf8InputTest : public EngineTest {};

const unsigned char* u(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

bool says_utf8(const std::string& window) {
  return utf8_window_is_utf8(u(window), window.size());
}

TEST(Utf8Window, TellsUtf8FromShiftJis) {
  const std::string kanji = "\xE6\x97\xA5";  // 日
  struct Case {
    const char* what;
    std::string window;
    bool utf8;
  } cases[] = {
      {"three-byte characters", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"a four-byte character", "a\xF0\x9F\x98\x80", true},
      {"ASCII between them", kanji + "\",\"abc\"\n\"D\",\"" + kanji, true},
      {"two-byte characters only", "\xC3\xA9\xC3\xA9", false},
      {"half-width katakana in Shift-JIS, valid by chance", "\xC3\xBD\"\n", false},
      {"Shift-JIS kanji", sjis("日本語"), false},
      {"ASCII alone", "abc", false},
      // a sequence cut by the end counts when its bytes begin one, but is no whole one
      {"cut after a valid start", kanji + "\xE0\xA0", true},
      {"cut after an overlong start", kanji + "\xE0\x80", false},
      {"cut four-byte alone", "\xF0\x9F\x98", false},
      // RFC 3629: no overlong forms, surrogates, values past U+10FFFF or stray bytes
      {"overlong two bytes", kanji + "\xC0\xAF", false},
      {"overlong three bytes", kanji + "\xE0\x9F\xBF", false},
      {"overlong four bytes", kanji + "\xF0\x8F\xBF\xBF", false},
      {"a surrogate", kanji + "\xED\xA0\x80", false},
      {"past U+10FFFF", kanji + "\xF4\x90\x80\x80", false},
      {"a lone continuation byte", kanji + "\x80", false},
      {"0xFF", kanji + "\xFF", false},
      {"a lead without its continuation", kanji + "\xE3" + "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf8, says_utf8(c.window)) << c.what;
  }
}

struct Converted {
  std::string cp932;
  std::size_t replaced;
};
Converted to_cp932(const std::string& text) {
  Converted c;
  c.replaced = utf8_to_cp932(u(text), text.size(), c.cp932);
  return c;
}

// The extra forms are the same on every platform, whatever its converter says of them.
TEST(Utf8ToCp932, ExtraFormsAndThePlatformsOwn) {
  struct Case {
    const char* utf8;
    std::string cp932;
  } cases[] = {
      {"\xE3\x80\x9C", bytes({0x81, 0x60})},  // U+301C wave dash
      {"\xE2\x80\x96", bytes({0x81, 0x61})},  // U+2016
      {"\xE2\x88\x92", bytes({0x81, 0x7C})},  // U+2212 minus sign
      {"\xC2\xA2", bytes({0x81, 0x91})},      // U+00A2 cent
      {"\xC2\xA3", bytes({0x81, 0x92})},      // U+00A3 pound
      {"\xC2\xAC", bytes({0x81, 0xCA})},      // U+00AC not
      {"\xE2\x80\x94", bytes({0x81, 0x5C})},  // U+2014 em dash
      {"\xC2\xA5", "\x5C"},                   // U+00A5 yen
      {"\xE2\x80\xBE", "\x7E"},               // U+203E overline
      // the platform's converter for the rest
      {"\xEF\xBD\x9E", bytes({0x81, 0x60})},  // U+FF5E fullwidth tilde
      {"山田、〒", sjis("山田、〒")},
      {"\xEF\xBD\xB1", "\xB1"},               // half-width katakana
      {"\xE2\x91\xA0", bytes({0x87, 0x40})},  // circled one, in code page 932's own rows
      {"abc\t\"x\",", "abc\t\"x\","},
  };
  for (const Case& c : cases) {
    const Converted got = to_cp932(c.utf8);
    EXPECT_BYTES(c.cp932, got.cp932) << c.utf8;
    EXPECT_EQ(0u, got.replaced) << c.utf8;
  }
}

// What has no form, and each byte of no valid sequence, becomes the geta mark, counted.
TEST(Utf8ToCp932, TheRestBecomesTheGetaMark) {
  const std::string geta = bytes({0x81, 0xAC});
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp932;
    std::size_t replaced;
  } cases[] = {
      {"outside code page 932", "a\xC3\xA9z", "a" + geta + "z", 1},
      {"a four-byte character", "\xF0\x9F\x98\x80", geta, 1},
      {"U+FFFD itself", "\xEF\xBF\xBD", geta, 1},
      {"a stray byte", "a\x80z", "a" + geta + "z", 1},
      {"0xFF", "\xFF", geta, 1},
      {"a cut sequence, byte by byte", "\xE3\x81z", geta + geta + "z", 2},
      {"a surrogate, byte by byte", "\xED\xA0\x80", geta + geta + geta, 3},
      {"the geta mark itself", "\xE3\x80\x93", geta, 0},
  };
  for (const Case& c : cases) {
    const Converted got = to_cp932(c.utf8);
    EXPECT_BYTES(c.cp932, got.cp932) << c.what;
    EXPECT_EQ(c.replaced, got.replaced) << c.what;
  }
}

struct DataRun {
  long long records;
  std::string text;
  bool utf8;
  long long replaced;
};

// A whole conversion of `data` (bytes as on disk) under --from `from`.
DataRun convert(const std::string& data, int16_t from = kFromAuto) {
  reset_engine();
  Settings.from = from;
  DataRun run;
  run.records = convert_memory(nullptr, data, run.text);
  run.utf8 = input_is_utf8();
  run.replaced = utf8_replaced();
  return run;
}

const std::string kHeader = "\"i\",\"MEM1\"\r\n";

std::string record(const std::string& text) {
  return "\"D\",\"" + text + "\"\r\n";
}

// What the layout writes for these memos, in Shift-JIS.
std::string layout(const std::vector<std::string>& memos) {
  std::string text;
  for (const std::string& memo : memos) text += crlf(sjis(memo) + "\n\n");
  return text;
}

TEST_F(Utf8InputTest, Utf8DataFileReadsAsItsShiftJisTwin) {
  const std::string body = kHeader + record("山田〜") + record("会議は月曜");
  const std::string expected = layout({"山田～", "会議は月曜"});
  // With a byte order mark, which is skipped: the header line stays a header line.
  for (const std::string& data : {body, "\xEF\xBB\xBF" + body}) {
    const DataRun run = convert(data);
    EXPECT_TRUE(run.utf8);
    EXPECT_EQ(2, run.records);
    EXPECT_BYTES(expected, run.text);
    EXPECT_EQ(0, run.replaced);
  }
  // --from=utf8 as well; --from=sjis takes the bytes as they are, the mark too.
  EXPECT_BYTES(expected, convert("\xEF\xBB\xBF" + body, kFromUtf8).text);
  const DataRun sjisRun = convert("\xEF\xBB\xBF" + body, kFromSjis);
  EXPECT_FALSE(sjisRun.utf8);
  EXPECT_BYTES("\r\n\r\n", sjisRun.text);  // no header line: MEM1 is in no field
}

TEST_F(Utf8InputTest, FirstByteAboveAsciiFarIntoTheFile) {
  // The window begins where the first byte above 0x7F is: past 64 KiB, and astride the
  // block boundary of the reader with a character cut in two there.
  std::string ascii = kHeader;
  while (ascii.size() < 70000) ascii += record("plain ascii memo");
  ascii += "\"D\",\"";
  std::string atBoundary = kHeader;
  while (atBoundary.size() + 30 < 60000) atBoundary += record("abc");
  atBoundary += "\"D\",\"";
  atBoundary += std::string(60000 - 1 - atBoundary.size(), 'x');
  ASSERT_EQ(59999u, atBoundary.size());
  for (const std::string& head : {ascii, atBoundary}) {
    const std::string data = head + "日本\"\r\n" + record("東京");
    const DataRun run = convert(data);
    EXPECT_TRUE(run.utf8);
    const std::string tail = crlf(sjis("日本\n\n東京\n\n"));
    ASSERT_GE(run.text.size(), tail.size());
    EXPECT_BYTES(tail, run.text.substr(run.text.size() - tail.size()));
    EXPECT_EQ(0, run.replaced);
  }
}

TEST_F(Utf8InputTest, TheWindowEndsAfter4096Bytes) {
  // A character cut by the window's end counts when its start is valid; a stray byte
  // past the window is the geta mark, counted.
  const std::string start = kHeader + "\"D\",\"";
  const std::string kanji = "\xE6\x97\xA5";  // 日
  std::string filler(kDetectWindow - kanji.size() - 1, 'a');
  const std::string valid = start + kanji + filler + kanji + "\"\r\n" + record("x\x80y");
  const DataRun run = convert(valid);
  EXPECT_TRUE(run.utf8);
  EXPECT_EQ(1, run.replaced);
  const std::string both = sjis("日");
  const std::size_t first = run.text.find(both);
  ASSERT_NE(std::string::npos, first);
  EXPECT_NE(std::string::npos, run.text.find(both, first + both.size()));
  EXPECT_NE(std::string::npos, run.text.find("x" + bytes({0x81, 0xAC}) + "y"));

  // The same window with an overlong start at its last two bytes is no UTF-8, and
  // neither is a stray byte inside it.
  const std::string overlong = start + kanji + filler.substr(1) + "\xE0\x80\x80\"\r\n";
  EXPECT_FALSE(convert(overlong).utf8);
  const std::string stray = start + kanji + "\x80" + filler + "\"\r\n";
  EXPECT_FALSE(convert(stray).utf8);
  // Fewer bytes than the window at the end of the data: what there is decides.
  EXPECT_TRUE(convert(start + kanji + "\"\r\n").utf8);
}

TEST_F(Utf8InputTest, ShiftJisStaysShiftJis) {
  // ﾃｽ is C3 BD, valid UTF-8 by chance, but no sequence of three or four bytes.
  const std::string kana = kHeader + record(sjis("ﾃｽ")) + record(sjis("ﾃｽﾄ 日本"));
  const DataRun run = convert(kana);
  EXPECT_FALSE(run.utf8);
  EXPECT_BYTES(layout({"ﾃｽ", "ﾃｽﾄ 日本"}), run.text);
  EXPECT_EQ(0, run.replaced);

  // Every example reads as it does with --from=sjis.
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/examples")) {
    if (entry.path().extension() != ".dat") continue;
    ++examples;
    const std::string data = read_file(entry.path().string());
    const DataRun autoRun = convert(data);
    EXPECT_FALSE(autoRun.utf8) << entry.path();
    EXPECT_BYTES(convert(data, kFromSjis).text, autoRun.text) << entry.path();
  }
  EXPECT_GE(examples, 2);
}

// A character outside code page 932 is counted, and the records around it are whole.
TEST_F(Utf8InputTest, CharactersWithoutAFormAreCounted) {
  const DataRun run = convert(kHeader + record("caf\xC3\xA9 \xF0\x9F\x98\x80") + record("次"));
  EXPECT_TRUE(run.utf8);
  EXPECT_EQ(2, run.records);
  EXPECT_EQ(2, run.replaced);
  EXPECT_BYTES(
      crlf("caf" + bytes({0x81, 0xAC}) + " " + bytes({0x81, 0xAC}) + "\n\n") + layout({"次"}),
      run.text);
}

}  // namespace
