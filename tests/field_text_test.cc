// A field's text for the exports: the one-pass conversion against the rules.
#include "export/field_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "charset/utf8.h"
#include "export/content_line.h"
#include "export/mapping.h"
#include "export/record.h"
#include "export/state.h"
#include "record/line.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

// Field texts converted in one pass (pairs through the composed table, ASCII many bytes
// at a time, long runs of pairs among them) equal the byte-by-byte rules with the conversion in
// place, for random records rich in organizer codes, broken pairs, control bytes, quotes and
// commas.
TEST(FieldText, OnePassAgreesWithTheBytewiseRules) {
  reset_engine();
  set_env("SOURCE_DATE_EPOCH", "0");  // both runs of a round stamp alike
  const std::vector<std::string> pieces = {
      sjis("見本"), sjis("かな"), "abcdefgh", "12345678", ",", "\"", "\"\",", ";", "\\", "\x1F",
      "\x0C", "\x1E", "\t", "\x01", "\x7F", bytes({0xEC, 0x40}), bytes({0x84, 0xDF}),
      bytes({0xEB, 0x5B}), bytes({0xEC, 0xAA}), bytes({0x82}), bytes({0x82, 0x22}),
      bytes({0xFC, 0xFC}), bytes({0xA1, 0xDE}), bytes({0x98, 0x73}), bytes({0xFC, 0xAE}),
      bytes({0x80}), bytes({0xFD}), bytes({0xB6}), "abcdefghijklmnopqrstuvwxyz 0123456789",
      sjis("漢字の多い長めの文章です。"),
      sjis("字§字±°×÷"),           // pairs of two UTF-8 bytes
      "19940325", "199403251000",  // dates and times, which keep their digits
      // Runs of pairs across the pieces a value is converted in, at every alignment.
      repeat(sjis("漢字の文章"), 420), "MEM1:"};
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    // Addresses for vCard, to-dos for iCalendar; JSON Lines takes both.
    std::string data = round % 2 == 0 ? "\"i\",\"NAME\",\"TEL1\",\"ETDY\",\"MEM1\"\n"
                                      : "\"i\",\"MEM1\",\"LTDY\",\"ETDY\",\"SCRT\"\n";
    for (int record = 0; record < 5; ++record) {
      std::string line = "\"D\"";
      for (int field = 0; field < 5; ++field) {
        line += next() % 5 == 0 ? "," : ",\"";
        const std::size_t count = next() % 12;
        for (std::size_t i = 0; i < count; ++i) line += pieces[next() % pieces.size()];
        if (next() % 6 != 0) line += '"';
      }
      data += line + "\n";
    }
    data = crlf(data);
    for (const int16_t kind : {kExportJson, kExportIcal, kExportVcard}) {
      Settings.exportKind = kind;
      // One pass, the rules, and (for iCalendar) the memo escaped by the writer: the same
      // text and the same count of replaced characters.
      std::string texts[3];
      long long replaced[3];
      for (int way = 0; way < (kind == kExportIcal ? 3 : 2); ++way) {
        Export.wordScan = way != 1;
        Export.memoEscapedOnTheWay = way != 2;
        utf8_replaced_reset();
        convert_memory(nullptr, data, texts[way]);
        replaced[way] = utf8_replaced();
      }
      Export = ExportState();
      ASSERT_EQ(texts[1], texts[0]) << "round " << round << " export " << kind;
      ASSERT_EQ(replaced[1], replaced[0]) << "round " << round << " export " << kind;
      if (kind != kExportIcal) continue;
      ASSERT_EQ(texts[2], texts[0]) << "round " << round;
      ASSERT_EQ(replaced[2], replaced[0]) << "round " << round;
    }
  }
  set_env("SOURCE_DATE_EPOCH", nullptr);
  reset_engine();
}

// A memo escaped on the way is the writer's escape of its plain text, its replacements
// counted apart; its first line is the plain one, or a part of it that gives the same
// title, in both forms of the conversion.
TEST(FieldText, EscapedOnTheWayIsTheEscapeOfThePlainText) {
  reset_engine();
  const std::vector<std::string> pieces = {sjis("見本"),
                                           "ab",
                                           ",",
                                           ";",
                                           "\\",
                                           "\"",
                                           "\x1F",
                                           "\n",
                                           "\x0C",
                                           "\x1E",
                                           "\t",
                                           "\x01",
                                           "\x0D",
                                           "\x7F",
                                           bytes({0xEB, 0x5B}),
                                           bytes({0xEC, 0xAA}),
                                           bytes({0x82}),
                                           bytes({0x80}),
                                           bytes({0xB6}),
                                           bytes({0xF0, 0x40}),
                                           sjis("漢字の多い長めの文章です。"),
                                           "MEM1:"};
  uint32_t seed = 77;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  ASSERT_TRUE(utf8_table_init());
  field_text_begin();
  for (int round = 0; round < 6000; ++round) {
    std::string value = round % 3 == 0 ? "MEM1:" : "";
    const std::size_t count = next() % 40;
    for (std::size_t i = 0; i < count; ++i) value += pieces[next() % pieces.size()];
    load_line(value);
    const std::size_t limit = round % 2 == 0 ? kTitleColumns + 1 : next() % 8;
    Export.wordScan = round % 4 < 2;
    std::string plain;
    const long long start = utf8_replaced();
    field_text(0, value.size(), true, false, plain);
    const long long converted = utf8_replaced();
    std::string expected;
    content_append_text(expected, plain);
    const long long escapedToo = utf8_replaced();
    std::string escaped;
    EscapedParts parts;
    field_text_escaped(0, value.size(), true, limit, escaped, parts);
    ASSERT_BYTES(expected, escaped) << round;
    ASSERT_EQ(escapedToo - converted, parts.controls) << round;
    ASSERT_EQ(converted - start, utf8_replaced() - escapedToo) << round;
    const std::string_view line = first_line(plain);
    if (parts.firstLine != line) {
      ASSERT_TRUE(parts.more) << round;
      if (limit == kTitleColumns + 1) {
        std::string a, b;
        ASSERT_EQ(std::string(cut_title(line, a)), std::string(cut_title(parts.firstLine, b)))
            << round;
      }
    } else {
      ASSERT_EQ(line.size() < plain.size(), parts.more) << round;
    }
  }
  reset_engine();
}

// A value read as a date or a time is 8 or 12 ASCII digits, and the exports take it as it
// stands without converting it: the conversion gives those digits, in both forms.
TEST(FieldText, DigitsOfADateAreTheirOwnText) {
  reset_engine();
  ASSERT_TRUE(utf8_table_init());
  field_text_begin();
  for (const std::string digits : {"19940325", "199403251000", "00000000", "99999999"}) {
    LineBuffer.bytes.assign(digits.begin(), digits.end());
    LineBuffer.bytes.push_back(0);
    LineBuffer.length = digits.size();
    for (const bool json : {false, true}) {
      for (const bool scan : {true, false}) {
        Export.wordScan = scan;
        std::string text;
        field_text(0, digits.size(), false, json, text);
        EXPECT_EQ(digits, text) << json << scan;
      }
    }
  }
  Export.wordScan = true;
  reset_engine();
}

}  // namespace
