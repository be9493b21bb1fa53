/*
 * Checks, byte for byte, how one data line becomes record text. A fixture test lists items in
 * ItemList and the field map, loads a line into LineBuffer, has convert_record render it into
 * OutBuffer and compares the text up to the NUL. The same table of lines also goes through
 * walk_values, which must find the same fields. The RecordBuffers tests leave the map out and call
 * the append, fill, trim and field-end functions directly. Buffers, ItemList and Settings are
 * global, so a test sets what it relies on before it converts.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bufio/BUFIO.h"
#include "host/console.h"
#include "layout/header_map.h"
#include "layout/out_buffer.h"
#include "layout/record_text.h"
#include "record/fields.h"
#include "record/items.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class RecordWalk : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    map = unmapped_field_map();
    // Stale bytes, so that a missing NUL or a short write shows.
    OutBuffer.bytes.assign(kOutInitialSize, 'X');
  }
  // The next free index ties the tag to its map entry, so the order of these calls decides which
  // item wins a field that several claim. strcpy checks no length: the tag and its NUL must fit a
  // row of tags.
  void add_item(const char* tag, int32_t fieldNo, int32_t column, int16_t editType = kEditText) {
    const int i = ItemList.count++;
    std::strcpy(ItemList.tags[i], tag);
    map.fieldNo[i] = fieldNo;
    map.column[i] = column;
    map.editType[i] = editType;
  }

  // Converts `line` and returns the record's text: OutBuffer up to the NUL that ends it.
  std::string convert(std::string_view line) {
    load_line(line);
    // The count bounds the item lookup, so a test adds its items before it converts.
    convert_record(map, ItemList.count);
    const auto& out = OutBuffer.bytes;
    const void* nul = std::memchr(out.data(), '\0', out.size());
    // An ASSERT cannot leave a function that returns a value. The failure is recorded instead, and
    // the whole buffer goes back so that the caller's comparison shows what was written.
    if (!nul) {
      ADD_FAILURE() << "no NUL behind the record's text";
      return std::string(out.begin(), out.end());
    }
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<const unsigned char*>(nul) - out.data());
  }

  // Keeps its entries from one convert to the next, so a test can change one entry and convert
  // again.
  FieldMapTable map;
};

// Column n puts n - 1 tabs before the value: none for NAME, one for TEL1, two for MEM1.
TEST_F(RecordWalk, RoadOfOneRecord) {
  add_item("NAME", 1, 1);
  add_item("TEL1", 2, 2);
  add_item("MEM1", 3, 3);
  EXPECT_BYTES(sjis("サンプル\n\t00-0000-0000\n\t\tabc\n"),
               convert(sjis("\"D\",\"サンプル\",\"00-0000-0000\",\"abc\"\n")));
}

// One table for the layout and the exports, which split a record by the same walk.
struct FieldCase {
  const char* what;
  int32_t fieldNo;  // of the one free-text item, in column 1
  std::string line;
  std::string expected;  // as the layout renders it: "" for a field never visited
};

const std::vector<FieldCase>& field_cases() {
  // Field 0 is the "D" tag, so field 1 is the first value behind it. A quoted value ends only at a
  // quote followed by a comma, CR, line feed or NUL: in "D","a" ,"b","c" field 1 runs from a to b,
  // and c is field 2. An expected text of one line feed means a visited but empty value, which
  // differs from no visit. The last line passes its length, 13, because a plain literal would stop
  // at the NUL inside it.
  static const std::vector<FieldCase> cases = {
      {"commas inside a rendered value", 1, "\"D\",\"a,b\",\"c\"\n", "a,b\n"},
      {"commas inside a stepped-over value", 2, "\"D\",\"a,b\",\"c\"\n", "c\n"},
      {"an empty field is counted", 2, "\"D\",,\"x\"\n", "x\n"},
      {"an empty field is not rendered", 1, "\"D\",,\"x\"\n", ""},
      {"unquoted fields are counted, each comma in them too", 3, "\"D\",1,2,\"x\"\n", "x\n"},
      {"an unquoted field is not rendered", 1, "\"D\",12,\"x\"\n", ""},
      {"a blank after a closing quote keeps the value open", 1, "\"D\",\"a\" ,\"b\",\"c\"\n",
       "a\" ,\"b\n"},
      {"so stepping over it runs on to the next field end", 2, "\"D\",\"a\" ,\"b\",\"c\"\n", "c\n"},
      {"a quote followed by another byte is part of the value", 1, "\"D\",\"a\"b\",\"c\"\n",
       "a\"b\n"},
      {"more fields than the header named", 1, "\"D\",\"x\",\"y\",\"z\",\"w\"\n", "x\n"},
      {"fewer fields than the header named", 4, "\"D\",\"x\",\"y\"\n", ""},
      {"a last line without a line feed", 2, "\"D\",\"x\",\"abc\"", "abc\n"},
      {"a line ended by a lone CR", 1, "\"D\",\"abc\"\r", "abc\n"},
      {"an unclosed value runs to the line's end", 1, "\"D\",\"abc,def\n", "abc,def\n"},
      {"an unclosed value hides the fields behind it", 2, "\"D\",\"abc,\"def\n", ""},
      {"an unclosed last value", 2, "\"D\",\"x\",\"abc", "abc\n"},
      {"an empty quoted value", 1, "\"D\",\"\",\"x\"\n", "\n"},
      {"a value opened at the line's end", 1, "\"D\",\"", "\n"},
      {"a line that ends with a comma", 1, "\"D\",", ""},
      {"a \"D\" line alone", 1, "\"D\"\n", ""},
      {"the record tag is never rendered", 0, "\"D\",\"x\"\n", ""},
      {"the line ends at its first NUL", 2, std::string("\"D\",\"x\"\0,\"y\"\n", 13), ""},
  };
  return cases;
}

TEST_F(RecordWalk, FindsTheFields) {
  add_item("MEM1", 0, 1);
  for (const FieldCase& c : field_cases()) {
    SCOPED_TRACE(c.what);
    // Only the field number changes, so one item in column 1 serves the whole table and no tabs
    // enter the expected text.
    map.fieldNo[0] = c.fieldNo;
    EXPECT_BYTES(c.expected, convert(c.line));
  }
}

// The exports take each value whole: the same fields, the layout's text without the line
// feed that ends it.
TEST_F(RecordWalk, TheExportsFindTheSameFields) {
  for (const FieldCase& c : field_cases()) {
    SCOPED_TRACE(c.what);
    load_line(c.line);
    std::string value;
    // Counted because the value alone would not show a field that was visited twice.
    int visits = 0;
    // The callback gets offsets into LineBuffer, with end one past the last byte of the value.
    walk_values([&](int32_t field, std::size_t begin, std::size_t end) {
      if (field != c.fieldNo) return;
      ++visits;
      value.assign(reinterpret_cast<const char*>(LineBuffer.bytes.data()) + begin, end - begin);
    });
    if (c.expected.empty()) {
      EXPECT_EQ(0, visits);
    } else {
      EXPECT_EQ(1, visits);
      // Drops the layout's line feed: "a,b\n" becomes "a,b", and the lone "\n" of an empty quoted
      // value becomes an empty string that must still have been visited once.
      EXPECT_BYTES(c.expected.substr(0, c.expected.size() - 1), value);
    }
  }
}

// The item for field 3 is listed first, yet field 1 comes out first: the walk follows the line,
// not ItemList. Fields 2 and 4 have no item and leave no trace.
TEST_F(RecordWalk, RendersEachClaimedFieldInLineOrder) {
  add_item("MEM1", 3, 1);
  add_item("NAME", 1, 2);
  EXPECT_BYTES("\tname\nmemo\n", convert("\"D\",\"name\",\"x,y\",\"memo\",\"z\"\n"));
}

// The one tab shows that index 0, in column 2, took the field. The other two claims add no second
// copy, though one of them has a lower column.
TEST_F(RecordWalk, LowestItemIndexWinsASharedField) {
  add_item("NAME", 1, 2);
  add_item("MEM1", 1, 1);
  add_item("TEL1", 1, 3);
  EXPECT_BYTES("\tx\n", convert("\"D\",\"x\"\n"));
}

TEST_F(RecordWalk, ItemsBeyondTheCountAreNotLookedUp) {
  add_item("MEM1", 2, 1);
  map.fieldNo[1] = 1;  // stale entry behind the list
  map.column[1] = 1;
  EXPECT_BYTES("y\n", convert("\"D\",\"x\",\"y\"\n"));
}

// Fields far into a long record, and a map that changes between two records without
// anything else changing.
TEST_F(RecordWalk, FindsFieldsAtAnyNumberAndFollowsTheMap) {
  std::string line = "\"D\"";
  // Each value spells its own field number, so a miscounted field shows in the output.
  for (int field = 1; field <= 130; ++field) line += ",\"f" + std::to_string(field) + "\"";
  line += "\n";
  add_item("MEM1", 129, 1);
  add_item("NAME", 63, 1);
  add_item("TEL1", 64, 1);
  add_item("FAX1", 63, 2);  // a lower index claims field 63 first
  EXPECT_BYTES("f63\nf64\nf129\n", convert(line));
  // Items 0 and 2 move from fields 129 and 64 to 2 and 100. Anything remembered from the first
  // conversion would still render the old fields.
  map.fieldNo[0] = 2;
  map.fieldNo[2] = 100;
  EXPECT_BYTES("f2\nf63\nf100\n", convert(line));
  // With item 1 unmapped, field 63 falls to item 3, whose column 2 gives the tab.
  map.fieldNo[1] = -1;
  EXPECT_BYTES("f2\n\tf63\nf100\n", convert(line));
}

// An unknown type costs the item neither its text nor its column: type 42 sits in column 2 and
// keeps its tab. The messages come in the order in which the fields are met.
TEST_F(RecordWalk, UnknownEditTypeIsReportedAndRenderedAsText) {
  std::string console;
  console_capture(&console);
  add_item("MEM1", 1, 2, 42);
  add_item("NAME", 2, 1, -1);
  EXPECT_BYTES("\tabc\ndef\n", convert("\"D\",\"abc\",\"def\"\n"));
  EXPECT_BYTES("Unkonwn edit type 42 appeard.\nUnkonwn edit type -1 appeard.\n", console);
}

TEST_F(RecordWalk, KeepsARecordFarLongerThanTheInitialBuffer) {
  Settings.margin = 10;
  add_item("MEM1", 1, 3);
  constexpr int kFieldBytes = 5000;
  std::string value;
  for (int i = 0; i < kFieldBytes; ++i) value += static_cast<char>('a' + i % 26);

  // The indentation alone passes the margin: every character gets a line of its own.
  std::string expected = "\t\t";
  // Each character takes four bytes here, a line feed, two tabs and itself, so 5000 of them with
  // the first indentation and the last line feed make 20003 bytes.
  for (char c : value) expected += std::string("\n\t\t") + c;
  expected += "\n";
  // Guards the test itself: with a larger initial size the record might fit without any growth.
  ASSERT_GT(expected.size(), 3 * kOutInitialSize);
  EXPECT_BYTES(expected, convert("\"D\",\"" + value + "\"\n"));

  // The grown buffer is written from its start again.
  EXPECT_BYTES("\t\t\n\t\tx\n", convert("\"D\",\"x\"\n"));
}

// These need the typed formatters.
TEST_F(RecordWalk, RoutesEveryEditType) {
  struct Case {
    int16_t editType;
    int32_t column;
    std::string value;
    std::string expected;
  };
  // Alarm, start and end all take twelve digits but show different parts: 199403250950 as an alarm
  // gives 09:50, while a start time shows date and time. The fax type writes a heading line with
  // its own indentation before the value.
  const std::vector<Case> cases = {
      {kEditAlarm, 1, "199403250950", sjis("  ♪09:50\n")},
      {kEditBirthday, 3, "19650412", sjis("\t\t1965/04/12生\n")},
      {kEditDate, 1, "19940401", "1994/04/01\n"},
      {kEditDoneDate, 1, "19940405", sjis("  1994/04/05済\n")},
      {kEditStartTime, 1, "199403251000", "1994/03/25 10:00\n"},
      {kEditEndTime, 1, "199403251130", sjis("～11:30\n")},
      {kEditPriority, 1, "00", sjis("  [緊急]\n")},
      {kEditZip, 1, "150", sjis("〒150\n")},
      {kEditFax, 2, "00-0000-0000", "\t[FAX]\n\t00-0000-0000\n"},
      {kEditCheck1, 1, "1", sjis(" [暑1]\n")},
      {kEditCheck2, 1, "1", sjis(" [年1]\n")},
      {kEditCheck3, 1, "1", sjis(" [中1]\n")},
      {kEditCheck4, 1, "1", sjis(" [歳1]\n")},
      {kEditSecret, 1, "*", sjis("[秘]\n")},
      {kEditReading, 1, sjis("さんぷる"), sjis("  [さんぷる]\n")},
      {kEditDeadline, 1, "19940410", sjis("1994/04/10迄\n")},
  };
  add_item("ITEM", 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "EditType " << c.editType);
    map.editType[0] = c.editType;
    map.column[0] = c.column;
    EXPECT_BYTES(c.expected, convert("\"D\",\"" + c.value + "\"\n"));
  }
}

// The first two items are unmapped and only shift the indexes, so that item index and column
// differ: index 2 must print "Name:", whatever column 1 would name. The byte 0x1F splits a value
// into lines that each repeat the tag, while a tab inside a value stays.
TEST_F(RecordWalk, TaggedFieldGetsTheItemIndex) {
  Settings.dataFormat = 1;
  add_item("MEM1", -1, 1);
  add_item("TEL1", -1, 1);
  add_item("Name", 1, 1, kEditTagged);  // column 1 would name TEL1
  add_item("ADR1", 2, 1, kEditTagged);
  EXPECT_BYTES(sjis("Name:サン\nName:プル\nADR1:a\tb\n"),
               convert(sjis("\"D\",\"サン\x1Fプル\",\"a\tb\"\n")));
}

TEST(RecordBuffers, AppendAndTrimMoveTheWriteIndex) {
  // The index points at the last byte written, so -1 means empty and trimming it must not go
  // lower.
  Cursor outIndex = -1;
  out_trim(outIndex);
  EXPECT_EQ(-1, outIndex);

  out_append(outIndex, 'a');
  EXPECT_EQ(0, outIndex);
  EXPECT_EQ('a', OutBuffer.bytes[0]);
  // These eight bytes fill indexes 1 to 8, and the line feed lands on 9. Trimming then drops
  // everything back to 0x21 at index 3.
  for (unsigned char b : {0xA0, 0x7F, 0x21, 0x20, 0x09, 0x01, 0x00, 0x0D}) out_append(outIndex, b);
  out_newline(outIndex);
  EXPECT_EQ(9, outIndex);
  EXPECT_EQ(0x0A, OutBuffer.bytes[9]);

  // Stops on the last byte above 0x20, bytes from 0x80 included.
  out_trim(outIndex);
  EXPECT_BYTES(bytes({'a', 0xA0, 0x7F, 0x21}), out_text(outIndex));
  // Index 1 holds 0xA0, which would count as a blank if bytes were compared as signed values.
  outIndex = 1;
  out_trim(outIndex);
  EXPECT_EQ(1, outIndex);

  // Only blanks: back to empty.
  outIndex = -1;
  for (int i = 0; i < 5; ++i) out_append(outIndex, ' ');
  out_newline(outIndex);
  out_trim(outIndex);
  EXPECT_EQ(-1, outIndex);
}

TEST(RecordBuffers, OutBufferGrowsAndKeepsItsBytes) {
  OutBuffer.bytes.assign(kOutInitialSize, 0);
  constexpr Cursor kBytes = 100000;
  Cursor outIndex = -1;
  // 251 shares no factor with a power of two, so bytes displaced by such a distance would not
  // match the pattern.
  for (Cursor i = 0; i < kBytes; ++i) out_append(outIndex, static_cast<unsigned char>(i % 251));
  EXPECT_EQ(kBytes - 1, outIndex);
  ASSERT_GE(OutBuffer.bytes.size(), static_cast<std::size_t>(kBytes));
  for (Cursor i = 0; i < kBytes; ++i) {
    ASSERT_EQ(i % 251, OutBuffer.bytes[static_cast<std::size_t>(i)]) << "at " << i;
  }
}

// A fill writes a whole block where the store has room for one, and grows the store
// where it has not: next to the store's end, every count must leave the text and the
// write index as that many single appends do.
TEST(RecordBuffers, FillIsSingleAppendsUpToTheStoresEnd) {
  constexpr Cursor kSize = static_cast<Cursor>(kOutInitialSize);
  // The next write goes to start, so the last round begins just past the store and has to grow it
  // at once.
  for (Cursor start = kSize - 40; start <= kSize; ++start) {
    for (Cursor count = -1; count <= 40; ++count) {
      OutBuffer.bytes.assign(kOutInitialSize, 'X');
      Cursor outIndex = start - 1;
      out_fill(outIndex, '\t', count);
      // The closing byte shows that the fill left the index right. Bytes behind it are not
      // compared, so a block may spill past the count.
      out_append(outIndex, 'e');
      std::vector<unsigned char> expected(static_cast<std::size_t>(start), 'X');
      for (Cursor i = 0; i < count; ++i) expected.push_back('\t');
      expected.push_back('e');
      ASSERT_EQ(static_cast<Cursor>(expected.size()) - 1, outIndex)
          << "from " << start << ", " << count << " bytes";
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), OutBuffer.bytes.begin()))
          << "from " << start << ", " << count << " bytes";
    }
  }
  // Puts the store back to its initial size, since the rounds above may have grown it.
  OutBuffer.bytes.assign(kOutInitialSize, 0);
}

TEST(RecordBuffers, FieldEnd) {
  struct Case {
    const char* what;
    std::string line;
    // A byte index into the line, which may also lie before or behind it. In "a" the closing quote
    // is at 2 and the NUL at 3.
    Cursor pos;
    int expected;
  };
  const std::vector<Case> cases = {
      {"quote and comma", "\"a\",\"b\"\n", 2, 1},
      {"quote and line feed", "\"a\"\n", 2, 1},
      {"quote and CR", "\"a\"\r\n", 2, 1},
      {"quote and the line's NUL", "\"a\"", 2, 1},
      {"quote and a NUL inside the line", std::string("\"a\"\0b", 5), 2, 1},
      {"quote and blank", "\"a\" ,\n", 2, 0},
      {"quote and letter", "\"a\"b\n", 2, 0},
      {"no quote", "\"a,\n", 2, 0},
      {"a double-byte character before the quote", sjis("\"あ\",\n"), 2, 0},
      {"before the line", "\",\n", -1, 0},
      {"at the line's NUL", "\"a\"", 3, 0},
      {"far past the line", "\"a\"", 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_line(c.line);
    EXPECT_EQ(c.expected, at_field_end(c.pos));
  }

  // What a longer earlier line left behind the NUL is not part of the line.
  load_line("\"abcdef\",\"x\"\n");
  load_line("\"a\"");
  // Every byte that resize adds is a comma, so the quote set at 5 can look like a field end. It
  // lies behind the NUL at 3 and must not count as one.
  LineBuffer.bytes.resize(14, ',');
  LineBuffer.bytes[5] = '"';
  EXPECT_EQ(0, at_field_end(5));
}

}  // namespace
