#include "layout/typed.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout/out_buffer.h"
#include "layout/state.h"
#include "layout/text.h"
#include "record/items.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

using Formatter = void (*)(Cursor&, Cursor&, int32_t, Cursor);

// The field under test stands second in its line, behind `"D",` and its opening quote.
constexpr Cursor kFieldStart = 5;

struct Case {
  const char* name;
  Formatter formatter;
  const char* field;   // UTF-8, the value between the quotes
  int32_t column;      // the item's column (the item index for format_tagged)
  const char* before;  // UTF-8, OutBuffer before the call
  const char* after;   // UTF-8, the whole of OutBuffer after the call
};

class TypedTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::strcpy(ItemList.tags[0], "NAME");
    std::strcpy(ItemList.tags[1], "name");
    ItemList.count = 2;
  }

  // Loads `line`, fills OutBuffer with `before`, calls the formatter at `pos` and returns
  // OutBuffer's text; `pos` is left where the formatter left it.
  std::string run(Formatter formatter, const std::string& line, Cursor& pos, int32_t column,
                  const std::string& before) {
    const Cursor length = static_cast<Cursor>(load_line(line));
    Cursor outIndex = -1;
    for (unsigned char byte : before) out_append(outIndex, byte);
    formatter(pos, outIndex, column, length);
    return out_text(outIndex);
  }

  // The field in a line of its own kind, followed by one more field.
  std::string check(const Case& c, const std::string& next = "x") {
    const std::string field = sjis(c.field);
    Cursor pos = kFieldStart;
    const std::string text = run(c.formatter, "\"D\",\"" + field + "\",\"" + next + "\"\n", pos,
                                 c.column, sjis(c.before));
    EXPECT_EQ(kFieldStart + static_cast<Cursor>(field.size()), pos)
        << c.name << ": the cursor is not on the closing quote";
    return text;
  }

 private:
};

TEST_F(TypedTest, WorkedExamples) {
  const Case cases[] = {
      {"birthday", format_birthday, "19650412", 1, "", "1965/04/12生\n"},
      {"birthday in column 3", format_birthday, "19650412", 3, "", "\t\t1965/04/12生\n"},
      {"date", format_date, "19940401", 1, "", "1994/04/01\n"},
      {"deadline", format_deadline, "19940410", 1, "", "1994/04/10迄\n"},
      {"start time", format_start_time, "199403251000", 1, "", "1994/03/25 10:00\n"},
      {"start time, date only", format_start_time, "19940325", 1, "", "1994/03/25\n"},
      {"end time", format_end_time, "199403251130", 1, "1994/03/25 10:00\n",
       "1994/03/25 10:00～11:30\n"},
      {"alarm", format_alarm, "199403250950", 1, "1994/03/25 10:00～11:30\n",
       "1994/03/25 10:00～11:30  ♪09:50\n"},
      {"done date", format_done_date, "19940405", 1, "1994/04/01\n", "1994/04/01  1994/04/05済\n"},
      {"priority 0", format_priority, "00", 1, "見本\n", "見本  [緊急]\n"},
      {"priority 2", format_priority, "02", 1, "見本\n", "見本  [Ｂ]\n"},
      {"zip", format_zip, "150", 1, "", "〒150\n"},
      {"fax", format_fax, "00-0000-0000", 2, "", "\t[FAX]\n\t00-0000-0000\n"},
      {"check 1", format_check1, "1", 1, "サンプル\n", "サンプル [暑1]\n"},
      {"check 4, empty", format_check4, "", 1, "見本\n", "見本 [歳]\n"},
      {"secret", format_secret, "*", 1, "", "[秘]\n"},
      {"reading", format_reading, "さんぷる", 1, "サンプル\n", "サンプル  [さんぷる]\n"},
      {"tagged", format_tagged, "サンプル", 0, "", "NAME:サンプル\n"},
  };
  for (const Case& c : cases) {
    Settings.dataFormat = c.formatter == format_tagged ? 1 : 0;
    EXPECT_BYTES(sjis(c.after), check(c)) << c.name;
  }
}

TEST_F(TypedTest, MarksAndLabels) {
  const Case cases[] = {
      {"date beginning with 2", format_date, "20010101", 1, "", "2001/01/01\n"},
      {"birthday, column 2", format_birthday, "20000229", 2, "a\n", "a\n\t2000/02/29生\n"},
      {"priority 1", format_priority, "01", 1, "a\n", "a  [Ａ]\n"},
      {"priority 3", format_priority, "03", 1, "a\n", "a  [Ｃ]\n"},
      {"priority of another code", format_priority, "09", 1, "a\n", "a  [！]\n"},
      {"priority code only in the second byte", format_priority, "0x", 1, "a\n", "a  [！]\n"},
      {"check 2", format_check2, "2", 1, "a\n", "a [年2]\n"},
      {"check 3", format_check3, "3", 1, "a\n", "a [中3]\n"},
      {"check 4", format_check4, "4", 1, "a\n", "a [歳4]\n"},
      {"secret in column 2", format_secret, "*", 2, "a\n", "a\n\t[秘]\n"},
      {"zip in column 3", format_zip, "150-0001", 3, "a\n", "a\n\t\t〒150-0001\n"},
      {"a reading with blanks", format_reading, "み ほ ん", 1, "見本\n", "見本  [み ほ ん]\n"},
  };
  for (const Case& c : cases) EXPECT_BYTES(sjis(c.after), check(c)) << c.name;
}

TEST_F(TypedTest, OwnLineIndentationWithSpaces) {
  Settings.useSpaces = 1;
  EXPECT_BYTES(sjis(std::string(16, ' ') + "1965/04/12生\n"),
               check({"birthday", format_birthday, "19650412", 3, "", ""}));
  EXPECT_BYTES(sjis("        [FAX]\n        03-0000-0000\n"),
               check({"fax", format_fax, "03-0000-0000", 2, "", ""}));
}

// Without a date or time the own-line formatters still write their indented line, and the
// joined ones still take back what the previous fields left and end the line.
TEST_F(TypedTest, AbsentValues) {
  const Case cases[] = {
      {"no date, empty", format_date, "", 2, "a\n", "a\n\t\n"},
      {"no date, other first byte", format_birthday, "39650412", 1, "a\n", "a\n\n"},
      {"no date, blank first", format_deadline, " 19940410", 1, "a\n", "a\n\n"},
      {"start time without a date", format_start_time, "009403251000", 2, "", "\t\n"},
      {"start time, no digit at offset 8", format_start_time, "19940325 100", 1, "",
       "1994/03/25\n"},
      {"done date without a date", format_done_date, "", 1, "1994/04/01 \t\n\t\n", "1994/04/01\n"},
      {"done date, other first byte", format_done_date, "09940405", 1, "a\n", "a\n"},
      {"end time, date only", format_end_time, "19940325", 1, "1994/03/25 10:00\n",
       "1994/03/25 10:00\n"},
      {"end time, no digit at offset 8", format_end_time, "19940325-130", 1, "a\n", "a\n"},
      {"alarm, empty, after an empty indented line", format_alarm, "", 1, "a  \n\t\t\n", "a\n"},
      {"priority, empty", format_priority, "", 1, "a\n", "a  [！]\n"},
      {"check 1, empty", format_check1, "", 1, "a\n", "a [暑]\n"},
      {"reading, empty", format_reading, "", 1, "a\n", "a  []\n"},
      {"zip, empty", format_zip, "", 1, "a\n", "a\n〒\n"},
      {"fax, empty", format_fax, "", 2, "a\n", "a\n\t[FAX]\n\t\n"},
  };
  for (const Case& c : cases) EXPECT_BYTES(sjis(c.after), check(c)) << c.name;
}

// A joined formatter at the start of a record's text begins it with its leading blanks.
TEST_F(TypedTest, JoinedOnEmptyText) {
  const Case cases[] = {
      {"alarm", format_alarm, "199403250950", 1, "", "  ♪09:50\n"},
      {"end time", format_end_time, "199403251130", 1, "", "～11:30\n"},
      {"done date", format_done_date, "19940405", 1, "", "  1994/04/05済\n"},
      {"done date, empty", format_done_date, "", 1, "", "\n"},
      {"priority", format_priority, "01", 1, "", "  [Ａ]\n"},
      {"check 1", format_check1, "1", 1, "", " [暑1]\n"},
      {"check 1, empty", format_check1, "", 1, "", " [暑]\n"},
      {"reading", format_reading, "よみ", 1, "", "  [よみ]\n"},
      {"only blanks before", format_alarm, "199403250950", 1, " \t\n", "  ♪09:50\n"},
  };
  for (const Case& c : cases) EXPECT_BYTES(sjis(c.after), check(c)) << c.name;
}

// A field that is not marked secret leaves the text as it was, untrimmed.
TEST_F(TypedTest, SecretOnlyForSecretRecords) {
  for (const char* field : {"", " ", "x*", "0"}) {
    EXPECT_BYTES(sjis("a \n\t"), check({field, format_secret, field, 2, "a \n\t", ""})) << field;
  }
}

// Fixed-offset reads stay inside the field: a short field gives nothing, whatever stands
// in the next field, and the cursor stays on its own closing quote.
TEST_F(TypedTest, ShortFieldsStayInsideTheirField) {
  const std::string next = "199403251130";
  const Case cases[] = {
      {"5-byte date", format_date, "19940", 1, "", "\n"},
      {"7-byte date", format_birthday, "1994041", 1, "", "\n"},
      {"7-byte deadline", format_deadline, "1994041", 1, "", "\n"},
      {"7-byte start time", format_start_time, "1994032", 1, "", "\n"},
      {"11-byte start time", format_start_time, "19940325100", 1, "", "1994/03/25\n"},
      {"7-byte done date", format_done_date, "1994040", 1, "a\n", "a\n"},
      {"empty end time", format_end_time, "", 1, "a\n", "a\n"},
      {"short end time", format_end_time, "1994", 1, "a\n", "a\n"},
      {"11-byte end time", format_end_time, "19940325113", 1, "a\n", "a\n"},
      {"empty alarm", format_alarm, "", 1, "a\n", "a\n"},
      {"11-byte alarm", format_alarm, "19940325095", 1, "a\n", "a\n"},
      {"1-byte priority", format_priority, "0", 1, "a\n", "a  [！]\n"},
      {"empty priority before a code", format_priority, "", 1, "a\n", "a  [！]\n"},
  };
  for (const Case& c : cases) EXPECT_BYTES(sjis(c.after), check(c, next)) << c.name;
}

// A field cut off by the end of the line: its bytes up to the line's length are the field,
// and nothing at or past the length is read.
TEST_F(TypedTest, FieldRunningToTheLineEnd) {
  struct LineCase {
    const char* name;
    Formatter formatter;
    const char* line;
    const char* before;
    const char* after;
  };
  const LineCase cases[] = {
      {"date to the end", format_date, "\"D\",\"19940401", "", "1994/04/01\n"},
      {"start time to the end", format_start_time, "\"D\",\"199404011400", "",
       "1994/04/01 14:00\n"},
      {"short date to the end", format_date, "\"D\",\"1994", "", "\n"},
      {"nothing left, date", format_deadline, "\"D\",\"", "", "\n"},
      {"nothing left, time", format_alarm, "\"D\",\"", "a\n", "a\n"},
      {"nothing left, priority", format_priority, "\"D\",\"", "a\n", "a  [！]\n"},
      {"nothing left, secret", format_secret, "\"D\",\"", "a\n", "a\n"},
      {"nothing left, check", format_check1, "\"D\",\"", "a\n", "a [暑]\n"},
  };
  for (const LineCase& c : cases) {
    const std::string line = c.line;
    Cursor pos = kFieldStart;
    EXPECT_BYTES(sjis(c.after), run(c.formatter, line, pos, 1, sjis(c.before))) << c.name;
    EXPECT_EQ(static_cast<Cursor>(line.size()), pos) << c.name;
  }
}

TEST_F(TypedTest, CopiesDigitsAsTheyStand) {
  // No range checks: what the field holds is what is written.
  const Case cases[] = {
      {"date", format_date, "19991399", 1, "", "1999/13/99\n"},
      {"start time", format_start_time, "1999123125990", 1, "", "1999/12/31 25:99\n"},
      {"letters in the date", format_date, "1a2b3c4d", 1, "", "1a2b/3c/4d\n"},
  };
  for (const Case& c : cases) EXPECT_BYTES(sjis(c.after), check(c)) << c.name;

  load_line("20240101123456");
  Cursor pos = 0;
  Cursor outIndex = -1;
  put_date(pos, outIndex);
  put_time(pos, outIndex);
  EXPECT_EQ(12, pos);
  EXPECT_BYTES("2024/01/0112:34", out_text(outIndex));
}

// The data-format line names the item as the item file spells it, once per in-field line.
TEST_F(TypedTest, TaggedLines) {
  Settings.dataFormat = 1;
  EXPECT_BYTES(sjis("a\nname:見本\n"),
               check({"lower-case tag", format_tagged, "見本", 1, "a\n", ""}));
  EXPECT_BYTES(sjis("NAME:ab\nNAME:cd\n"), check({"line break", format_tagged,
                                                  "ab\x1F"
                                                  "cd",
                                                  0, "", ""}));
  EXPECT_BYTES(sjis("NAME:\n"), check({"empty", format_tagged, "", 0, "", ""}));
  EXPECT_BYTES(sjis("NAME:199403251000\n"),
               check({"digits", format_tagged, "199403251000", 0, "", ""}));
}

// The own-line indentation is the free-text layout's, in TABs and in spaces, wherever the
// text stands in OutBuffer.
TEST_F(TypedTest, OwnLineIndentationIsTheLayoutsOwn) {
  for (int spaces : {0, 1}) {
    Settings.useSpaces = spaces;
    for (int32_t column = -1; column <= 40; ++column) {
      for (Cursor before : {Cursor{-1}, Cursor{3}, static_cast<Cursor>(kOutInitialSize) - 5}) {
        Cursor own = before;
        Cursor layouts = before;
        const Cursor ownWidth = indent_own_line(column, own);
        const std::string ownText = out_text(own).substr(static_cast<std::size_t>(before + 1));
        const Cursor layoutsWidth = indent_to_column(column, layouts, 0, 0);
        const std::string layoutsText =
            out_text(layouts).substr(static_cast<std::size_t>(before + 1));
        EXPECT_EQ(layoutsWidth, ownWidth) << "column " << column << ", spaces " << spaces;
        EXPECT_EQ(layouts, own) << "column " << column << ", spaces " << spaces;
        EXPECT_BYTES(layoutsText, ownText) << "column " << column << ", spaces " << spaces;
      }
    }
  }
}

// Short plain values are copied at once, every other value is laid out by format_text:
// both must give what format_text gives, and leave the cursor and the line as it does.
// Random values of the bytes that matter (quotes that end the field and quotes that do
// not, organizer codes, stray leads, controls, "MEM1:"), around the 32-byte limit and
// the wrap threshold, at several columns and margins, in both modes.
TEST_F(TypedTest, ShortPlainValuesGiveWhatFormatTextGives) {
  const std::vector<std::string> pieces = {
      "a",        "1",        "-",        " ",        "M",        "mem1:",    "MEM1:",
      ",",        "\"",       "\t",       "\x1F",     "\x0C",     "\x1E",     "\xB1",
      "\xA1",     "\x82\xA0", "\x88\x9F", "\x81\x41", "\x84\x40", "\x98\x73", "\xEC\x40",
      "\xEB\x5B", "\xED\x40", "\xFC\x40", "\x82\x22", "\x82",     "\xFD"};
  std::mt19937 random(25);
  struct Result {
    std::string text;
    Cursor pos;
    std::vector<unsigned char> line;
  };
  const auto lay_out = [](const std::string& line, int32_t column, Cursor length, int which) {
    load_line(line);
    Cursor outIndex = -1;
    for (unsigned char byte : std::string("x \n")) out_append(outIndex, byte);
    Cursor pos = kFieldStart;
    if (which == 0) put_value_text(pos, outIndex, column, length);
    if (which == 1) format_text(pos, outIndex, column, length, 1);
    if (which == 2) format_text_field(pos, outIndex, column, length);
    if (which == 3) format_text(pos, outIndex, column, length, 0);
    return Result{out_text(outIndex), pos, LineBuffer.bytes};
  };
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    const std::size_t count = random() % 24;
    for (std::size_t i = 0; i < count; ++i) {
      // Mostly plain, so that many values take the copy.
      value += random() % 3 ? pieces[random() % 2] : pieces[random() % pieces.size()];
    }
    Settings.margin = static_cast<int16_t>(10 + random() % 40);
    Settings.dataFormat = random() % 5 == 0 ? 1 : 0;
    Settings.useSpaces = random() % 4 == 0 ? 1 : 0;
    const auto column = static_cast<int32_t>(random() % 4);
    const bool closed = random() % 8 != 0;
    // More fields behind it, or none: the short values' test reads 33 bytes where the store
    // holds them, and looks another way near its end.
    const std::string more = random() % 2 ? ",\"" + std::string(40, 'y') + "\"" : "";
    const std::string line = "\"D\",\"" + value + (closed ? "\",\"x\"" + more + "\n" : "");
    const auto length = static_cast<Cursor>(line.size());
    for (int which : {0, 2}) {
      const Result plain = lay_out(line, column, length, which + 1);
      for (bool wide : {true, false}) {
        Layout.wideWindows = wide;
        const Result fast = lay_out(line, column, length, which);
        ASSERT_EQ(plain.text, fast.text)
            << "round " << round << ", " << (which ? "text" : "typed") << (wide ? ", wide" : "");
        ASSERT_EQ(plain.pos, fast.pos) << "round " << round;
        ASSERT_EQ(plain.line, fast.line) << "round " << round;
      }
      Layout.wideWindows = true;
    }
  }
}

}  // namespace
