#include "charset/devchar.h"

#include <cstring>
#include <set>
#include <string>

#include "bufio/BUFIO.h"
#include "host/sjis.h"
#include "layout/plain_run.h"
#include "record/convert.h"
#include "record/line.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class DevChar : public EngineTest {};

// LineBuffer's bytes up to its length, as a string.
std::string line_text() {
  return std::string(reinterpret_cast<const char*>(LineBuffer.bytes.data()), LineBuffer.length);
}

// The line after converting the character at `pos`.
std::string converted(const std::string& line, Cursor pos = 0) {
  load_line(line);
  map_device_char(pos);
  return line_text();
}

std::string code_bytes(unsigned code) {
  return bytes({static_cast<int>(code >> 8), static_cast<int>(code & 0xFF)});
}

bool in_fixed_range(unsigned code) {
  return (code >= 0x839F && code <= 0x84BE) || (code >= 0x889F && code <= 0x9872) ||
         (code >= 0x989F && code <= 0xEAA2) || (code >= 0xEC40 && code <= 0xEC93);
}

struct Case {
  const char* what;
  std::string line;
  std::string expected;
};

TEST_F(DevChar, ConvertsCharacterAtCursor) {
  const Case cases[] = {
      // The organizer's hiragana block at its bounds and on both sides of the gap.
      {"first of block", bytes({0xEC, 0x40}), sjis("ぁ")},
      {"last before gap", bytes({0xEC, 0x7E}), sjis("み")},
      {"first after gap", bytes({0xEC, 0x80}), sjis("む")},
      {"last of block", bytes({0xEC, 0x93}), sjis("ん")},
      {"inside block", bytes({0xEC, 0x49}), sjis("お")},
      // Just outside the block and in no row.
      {"after block", bytes({0xEC, 0x94}), bytes({0xEC, 0x94})},
      {"before first row", bytes({0xEC, 0xA9}), bytes({0xEC, 0xA9})},
      // Rows of each kind.
      {"voiced kana", bytes({0xEC, 0xAA}), sjis("ｶﾞ")},
      {"voiced vu", bytes({0xEC, 0xF2}), sjis("ｳﾞ")},
      {"semi-voiced kana", bytes({0xEC, 0xDB}), sjis("ﾎﾟ")},
      {"small katakana", bytes({0xEC, 0xF3}), sjis("ヵ")},
      {"iteration mark", bytes({0xEB, 0xFC}), sjis("々")},
      {"postal mark", bytes({0xEB, 0xF9}), sjis("〒")},
      {"reference mark", bytes({0xEB, 0xD9}), sjis("※")},
      {"symbol", bytes({0xFC, 0xFB}), sjis("√")},
      {"weekday kanji", bytes({0x84, 0xD5}), sjis("日")},
      {"kanji before", bytes({0x84, 0xDE}), sjis("台")},
      {"kanji", bytes({0x84, 0xDF}), sjis("人")},
      {"kanji after", bytes({0x84, 0xE0}), sjis("名")},
      {"yen sign", bytes({0x84, 0xE2}), sjis("￥")},
      {"first after kanji level 1", bytes({0x98, 0x73}), sjis("株")},
      {"last company kanji", bytes({0x98, 0x79}), sjis("宗")},
      {"fax mark", bytes({0xEB, 0x5B}), "Fx"},
      // Standard characters stay.
      {"hiragana", sjis("あ"), sjis("あ")},
      {"full-width comma", sjis("、"), sjis("、")},
      {"greek first", sjis("Α"), sjis("Α")},
      {"box drawing last", bytes({0x84, 0xBE}), bytes({0x84, 0xBE})},
      {"kanji first", sjis("亜"), sjis("亜")},
      {"kanji level 1 last", sjis("腕"), sjis("腕")},
      {"kanji level 2 first", sjis("弌"), sjis("弌")},
      {"kanji level 2 last", bytes({0xEA, 0xA2}), bytes({0xEA, 0xA2})},
      {"after kanji", bytes({0xEA, 0xA3}), bytes({0xEA, 0xA3})},
      {"lowest trail", bytes({0x81, 0x40}), bytes({0x81, 0x40})},
      {"highest trail", bytes({0xFC, 0xFC}), bytes({0xFC, 0xFC})},
      // No valid trail byte: the lead becomes 0x01, the next byte stays to be read alone.
      {"gap in block", bytes({0xEC, 0x7F}), bytes({0x01, 0x7F})},
      {"quote", bytes({0x84, '"', ','}), bytes({0x01, '"', ','})},
      {"comma", bytes({0xEC, ','}), bytes({0x01, ','})},
      {"line feed", bytes({0xEB, 0x0A}), bytes({0x01, 0x0A})},
      {"NUL", bytes({0x98, 0x00, 'a'}), bytes({0x01, 0x00, 'a'})},
      {"below 0x40", bytes({0x81, 0x3F}), bytes({0x01, 0x3F})},
      {"above 0xFC", bytes({0xEC, 0xFD}), bytes({0x01, 0xFD})},
      {"end of line", bytes({0xEC}), bytes({0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_BYTES(c.expected, converted(c.line));
  }
}

TEST_F(DevChar, TouchesOnlyTheTwoBytesAtCursor) {
  EXPECT_BYTES(sjis("\"xｶﾞy\""), converted(bytes({'"', 'x', 0xEC, 0xAA, 'y', '"'}), 2));
  EXPECT_BYTES(sjis("\"x") + bytes({0x01, '"'}), converted(bytes({'"', 'x', 0xEC, '"'}), 2));

  // A lead byte right before the line's end: its NUL is the trail, and stays.
  load_line(bytes({'a', 0xEC}));
  map_device_char(1);
  EXPECT_BYTES(bytes({'a', 0x01}), line_text());
  EXPECT_EQ(0, LineBuffer.bytes[2]);
}

TEST_F(DevChar, LeavesCursorOutsideLineAlone) {
  const std::string line = bytes({0xEC, 0xAA, 0xEC, 0xAA});
  for (Cursor pos : {Cursor{-1}, Cursor{4}, Cursor{5}, Cursor{1000}}) {
    SCOPED_TRACE(pos);
    EXPECT_BYTES(line, converted(line, pos));
    EXPECT_EQ(0, LineBuffer.bytes[4]);
  }

  // Bytes kept behind the length are not part of the line, even without the NUL.
  LineBuffer.bytes = {0xEC, 0xAA, 0xEC, 0xAA};
  LineBuffer.length = 3;
  map_device_char(2);
  EXPECT_EQ(0x01, LineBuffer.bytes[2]);
  EXPECT_EQ(0xAA, LineBuffer.bytes[3]);
  LineBuffer.length = 10;
  map_device_char(3);
  map_device_char(8);
  const std::string kept(LineBuffer.bytes.begin(), LineBuffer.bytes.end());
  EXPECT_BYTES(bytes({0xEC, 0xAA, 0x01, 0xAA}), kept);
}

TEST_F(DevChar, LeavesSingleByteAlone) {
  // The caller tests for a lead byte; a plain byte before a quote is still not one.
  EXPECT_BYTES("a\",", converted("a\","));
  EXPECT_BYTES(bytes({0xB6, 0xDE}), converted(bytes({0xB6, 0xDE})));
}

TEST_F(DevChar, TableIsWellFormed) {
  ASSERT_EQ(2 * kDeviceCharRows, std::strlen(DeviceCharMap.replacements));
  std::set<unsigned> codes;
  for (std::size_t row = 0; row < kDeviceCharRows; ++row) {
    const unsigned code = DeviceCharMap.codes[row];
    SCOPED_TRACE(row);
    EXPECT_TRUE(is_lead_byte(static_cast<unsigned char>(code >> 8)));
    EXPECT_FALSE(in_fixed_range(code));
    EXPECT_TRUE(codes.insert(code).second) << "repeated code " << std::hex << code;
  }
  for (std::size_t row = 0; row < kDeviceCharRows; ++row) {
    const auto* pair = reinterpret_cast<const unsigned char*>(DeviceCharMap.replacements + 2 * row);
    SCOPED_TRACE(row);
    EXPECT_EQ(0u, codes.count(pair[0] * 256u + pair[1]));
    EXPECT_FALSE(pair[0] == 0xEC && pair[1] >= 0x40 && pair[1] <= 0x93);
  }
}

TEST_F(DevChar, EveryRowConvertsOnceOnly) {
  for (std::size_t row = 0; row < kDeviceCharRows; ++row) {
    const unsigned code = DeviceCharMap.codes[row];
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    const std::string once = converted(code_bytes(code));
    EXPECT_BYTES(std::string(DeviceCharMap.replacements + 2 * row, 2), once);
    EXPECT_BYTES(once, converted(once));
  }
}

TEST_F(DevChar, HiraganaBlockIsStandardHiraganaInOrder) {
  unsigned standard = 0x829F;  // ぁ
  for (unsigned code = 0xEC40; code <= 0xEC93; ++code) {
    if (code == 0xEC7F) continue;
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    const std::string once = converted(code_bytes(code));
    EXPECT_BYTES(code_bytes(standard), once);
    EXPECT_BYTES(once, converted(once));
    ++standard;
  }
  EXPECT_EQ(0x82F2u, standard);  // one past ん: all 83 hiragana
}

// The whole program, memo only: MEM1 in column 1.
std::string convert_memo(const std::string& memo) {
  std::string text;
  const std::string data = "\"i\",\"MEM1\"\r\n\"D\",\"" + memo + "\"\r\n";
  EXPECT_EQ(1, convert_memory(nullptr, data, text));
  return text;
}

TEST_F(DevChar, MemoWrapsBeforeVoicedKana) {
  Settings.margin = 10;
  // The kana meets the margin and wraps; its sound mark follows it on the new line.
  EXPECT_BYTES(crlf(sjis("abcdef\nｶﾞ\n\n")), convert_memo("abcdef" + bytes({0xEC, 0xAA})));
  // One column earlier the sound mark may take the last column.
  EXPECT_BYTES(crlf(sjis("abcdeｶﾞ\nx\n\n")), convert_memo("abcde" + bytes({0xEC, 0xAA}) + "x"));
}

TEST_F(DevChar, MemoMaySplitFaxMark) {
  Settings.margin = 10;
  EXPECT_BYTES(crlf("abcdeF\nxyz\n\n"), convert_memo("abcde" + bytes({0xEB, 0x5B}) + "yz"));
}

TEST_F(DevChar, MemoLeadByteBeforeClosingQuote) {
  // The quote behind the orphan lead byte still ends the field; the 0x01 is a trailing
  // control byte and is trimmed with the blanks.
  std::string text;
  const std::string data = "\"i\",\"MEM1\"\r\n\"D\",\"ab" + bytes({0xEC}) + "\",\"cd\"\r\n";
  EXPECT_EQ(1, convert_memory(nullptr, data, text));
  EXPECT_BYTES(crlf("ab\n\n"), text);
}

TEST_F(DevChar, MemoWithOrganizerCharacters) {
  // おしらせ in the organizer's hiragana, then (月)ｶﾞｽ点検 ※時々, then the fax mark.
  const std::string memo = bytes({0xEC, 0x49, 0xEC, 0x56, 0xEC, 0x89, 0xEC, 0x5A, 0x1F}) + "(" +
                           bytes({0x84, 0xD6}) + ")" + bytes({0xEC, 0xAA, 0xBD}) + sjis("点検 ") +
                           bytes({0xEB, 0xD9}) + sjis("時") +
                           bytes({0xEB, 0xFC, 0x1F, 0xEB, 0x5B}) + " 03-0000-0000";
  EXPECT_BYTES(crlf(sjis("おしらせ\n(月)ｶﾞｽ点検 ※時々\nFx 03-0000-0000\n\n")), convert_memo(memo));
}

}  // namespace

TEST_F(DevChar, LookupGivesWhatTheRulesGiveForEveryCode) {
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const std::string line = bytes({lead, trail, '"'});
      load_line(line);
      map_device_char(0);
      const std::string fast(LineBuffer.bytes.begin(), LineBuffer.bytes.begin() + 3);
      load_line(line);
      map_device_char_by_rules(0);
      const std::string reference(LineBuffer.bytes.begin(), LineBuffer.bytes.begin() + 3);
      ASSERT_BYTES(reference, fast) << "code " << std::hex << lead * 256 + trail;
    }
  }
}

TEST_F(DevChar, RowLeadsAreTheLeadsOfEveryOrganizerCode) {
  std::set<unsigned> leads = {kDeviceHiraganaFirst >> 8, kDeviceHiraganaLast >> 8};
  for (uint16_t code : DeviceCharMap.codes) leads.insert(code >> 8);
  const std::set<unsigned> rowLeads(std::begin(kRowLeads), std::end(kRowLeads));
  EXPECT_EQ(leads, rowLeads);
}
