/*
 * Runs single data lines through convert_record and compares the rendered text with exact bytes.
 * Each test adds items, which fills ItemList and the map side by side, and then calls convert,
 * which loads the line, renders it and checks the returned length against the NUL in OutBuffer.
 * The lines that probe field splitting come from the table in field_cases.h. ItemList, Settings
 * and both buffers are global, so items and settings have to be in place before the conversion.
 */
#include "layout/record_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bufio/BUFIO.h"
#include "field_cases.h"
#include "host/console.h"
#include "layout/header_map.h"
#include "layout/out_buffer.h"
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
  // Tag, field, column and type share one index, and a lower index has the first claim on a field.
  // The tag is copied without a length check, so it must fit its row.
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
    const Cursor length = convert_record(map, ItemList.count);
    const auto& out = OutBuffer.bytes;
    const void* nul = std::memchr(out.data(), '\0', out.size());
    // Without a NUL there is no length to compare, so the check below is skipped and the full
    // buffer is returned for the caller's comparison to print.
    if (!nul) {
      ADD_FAILURE() << "no NUL behind the record's text";
      return std::string(out.begin(), out.end());
    }
    // The sink writes that many bytes: the text holds no NUL of its own.
    EXPECT_EQ(static_cast<const unsigned char*>(nul) - out.data(), length);
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<const unsigned char*>(nul) - out.data());
  }

  // Tests write to it directly between conversions to move a field, change a type or unmap an
  // item.
  FieldMapTable map;
};

TEST_F(RecordWalk, RoadOfOneRecord) {
  add_item("NAME", 1, 1);
  add_item("TEL1", 2, 2);
  add_item("MEM1", 3, 3);
  EXPECT_BYTES(sjis("サンプル\n\t00-0000-0000\n\t\tabc\n"),
               convert(sjis("\"D\",\"サンプル\",\"00-0000-0000\",\"abc\"\n")));
}

TEST_F(RecordWalk, FindsTheFields) {
  add_item("MEM1", 0, 1);
  for (const FieldCase& c : field_cases()) {
    SCOPED_TRACE(c.what);
    // The item was added with field 0 only as a placeholder; each case sets the number it looks
    // for.
    map.fieldNo[0] = c.fieldNo;
    EXPECT_BYTES(c.expected, convert(c.line));
  }
}

// Output order comes from the line: item 1 claims field 1 and is rendered before item 0, which
// claims field 3.
TEST_F(RecordWalk, RendersEachClaimedFieldInLineOrder) {
  add_item("MEM1", 3, 1);
  add_item("NAME", 1, 2);
  EXPECT_BYTES("\tname\nmemo\n", convert("\"D\",\"name\",\"x,y\",\"memo\",\"z\"\n"));
}

// Three items claim field 1, and only the first is rendered, with the single tab of its column 2.
TEST_F(RecordWalk, LowestItemIndexWinsASharedField) {
  add_item("NAME", 1, 2);
  add_item("MEM1", 1, 1);
  add_item("TEL1", 1, 3);
  EXPECT_BYTES("\tx\n", convert("\"D\",\"x\"\n"));
}

TEST_F(RecordWalk, ItemsBeyondTheCountAreNotLookedUp) {
  add_item("MEM1", 2, 1);
  // Set without raising the count, so this claim on field 1 must stay without effect and "x" must
  // not appear.
  map.fieldNo[1] = 1;  // stale entry behind the list
  map.column[1] = 1;
  EXPECT_BYTES("y\n", convert("\"D\",\"x\",\"y\"\n"));
}

// Fields far into a long record, and a map that changes between two records without
// anything else changing.
TEST_F(RecordWalk, FindsFieldsAtAnyNumberAndFollowsTheMap) {
  std::string line = "\"D\"";
  for (int field = 1; field <= 130; ++field) line += ",\"f" + std::to_string(field) + "\"";
  line += "\n";
  add_item("MEM1", 129, 1);
  add_item("NAME", 63, 1);
  add_item("TEL1", 64, 1);
  add_item("FAX1", 63, 2);  // a lower index claims field 63 first
  EXPECT_BYTES("f63\nf64\nf129\n", convert(line));
  // The line stays the same and only the map changes, so each conversion has to look the claims up
  // afresh.
  map.fieldNo[0] = 2;
  map.fieldNo[2] = 100;
  EXPECT_BYTES("f2\nf63\nf100\n", convert(line));
  // Unmapping item 1 hands field 63 to item 3, which sits in column 2, hence the new tab.
  map.fieldNo[1] = -1;
  EXPECT_BYTES("f2\n\tf63\nf100\n", convert(line));
}

TEST_F(RecordWalk, UnknownEditTypeIsReportedAndRenderedAsText) {
  std::string console;
  // Capture starts before the conversion, because the messages appear while the fields are
  // rendered.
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
  for (char c : value) expected += std::string("\n\t\t") + c;
  expected += "\n";
  // The expected text is 2 + 4 * 5000 + 1 = 20003 bytes; this makes sure that it really outgrows
  // the initial buffer.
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
  // The column shows in the result only where it is above 1: the birthday in column 3 gets two
  // tabs, and the fax in column 2 gets one on both of its lines.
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

// Items 0 and 1 claim no field and serve to keep index and column apart. The tag printed is that
// of the item itself, and it is repeated for each part of a value split at 0x1F.
TEST_F(RecordWalk, TaggedFieldGetsTheItemIndex) {
  Settings.dataFormat = 1;
  add_item("MEM1", -1, 1);
  add_item("TEL1", -1, 1);
  add_item("Name", 1, 1, kEditTagged);  // column 1 would name TEL1
  add_item("ADR1", 2, 1, kEditTagged);
  EXPECT_BYTES(sjis("Name:サン\nName:プル\nADR1:a\tb\n"),
               convert(sjis("\"D\",\"サン\x1Fプル\",\"a\tb\"\n")));
}

}  // namespace
