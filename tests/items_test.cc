#include "record/items.h"

#include <cstring>
#include <string>
#include <vector>

#include "bufio/BUFIO.h"
#include "layout/header_map.h"
#include "record/line.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class ItemsTest : public EngineTest {
 protected:
  static void reset() { reset_engine(); }
};

std::vector<std::string> item_tags() {
  std::vector<std::string> tags;
  for (int i = 0; i < ItemList.count; ++i) tags.emplace_back(ItemList.tags[i]);
  return tags;
}

// Reads `file` as the item file; `next` receives the first line left unread.
std::vector<std::string> read_items(const std::string& file, std::string* next = nullptr) {
  const BufioHandle handle =
      bufio_open_memory(reinterpret_cast<const unsigned char*>(file.data()), file.size());
  EXPECT_NE(kNoHandle, handle);
  read_item_list(handle);
  if (next != nullptr) {
    LineStore line;
    next->clear();
    if (bufio_gets(line, handle))
      next->assign(line.bytes.begin(), line.bytes.begin() + line.length);
  }
  bufio_closeall();
  return item_tags();
}

void set_items(const std::vector<std::string>& tags) {
  std::memset(ItemList.tags, 0, sizeof ItemList.tags);
  ItemList.count = static_cast<int16_t>(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::memcpy(ItemList.tags[i], tags[i].data(), tags[i].size());
  }
}

// `"i","A","B"` and a line feed.
std::string header(const std::vector<std::string>& tags, const char* end = "\n") {
  std::string line = "\"i\"";
  for (const std::string& tag : tags) line += ",\"" + tag + "\"";
  return line + end;
}

struct Mapped {
  int fieldNo;
  int editType;
  int column;
  bool operator==(const Mapped&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Mapped& m) {
  return os << "{fieldNo " << m.fieldNo << ", editType " << m.editType << ", column " << m.column
            << "}";
}

constexpr Mapped kUnmapped = {-1, 0, 0};

// Maps `line` with a fresh map; unmapped entries come back as kUnmapped.
std::vector<Mapped> map_line(const std::string& line) {
  FieldMapTable map;
  for (int i = 0; i < kMaxItems; ++i) {
    map.fieldNo[i] = 7;  // stale values from an earlier header
    map.column[i] = 0;
    map.editType[i] = 0;
  }
  load_line(line);
  map_header_line(map);
  std::vector<Mapped> result;
  for (int i = 0; i < ItemList.count; ++i) {
    if (map.fieldNo[i] == -1) {
      result.push_back(kUnmapped);
    } else {
      result.push_back({map.fieldNo[i], map.editType[i], map.column[i]});
    }
  }
  return result;
}

// ---- The item file ----

TEST_F(ItemsTest, WithoutTagsTheListIsMem1Alone) {
  read_item_list(kNoHandle);
  EXPECT_EQ(std::vector<std::string>{"MEM1"}, item_tags());

  for (const std::string file : {"", "# comment\n;another\n", "#only\r\n", ";no line feed"}) {
    EXPECT_EQ(std::vector<std::string>{"MEM1"}, read_items(file)) << file;
  }
}

TEST_F(ItemsTest, ReadingReplacesAnEarlierList) {
  read_items("NAME\nTEL1\nADR1\n");
  EXPECT_EQ(std::vector<std::string>{"ZIPC"}, read_items("ZIPC\n"));
  read_item_list(kNoHandle);
  EXPECT_EQ(std::vector<std::string>{"MEM1"}, item_tags());
  EXPECT_EQ(0, ItemList.tags[0][4]);
  EXPECT_EQ(0, ItemList.tags[1][0]);
}

TEST_F(ItemsTest, FiftyTagsAndNoMore) {
  std::string file;
  std::vector<std::string> expected;
  for (int i = 1; i <= 55; ++i) {
    // Comments between the tags do not count.
    file += "# before T" + std::to_string(i) + "\n;\n";
    file += "T" + std::to_string(i) + "\n";
    if (i <= kMaxItems) expected.push_back("T" + std::to_string(i));
  }
  std::string next;
  EXPECT_EQ(expected, read_items(file, &next));
  // The lines after the 50th tag are left unread.
  EXPECT_EQ("# before T51\n", next);
}

TEST_F(ItemsTest, TagEndsAtTheFirstBlankOrControlByte) {
  struct Case {
    std::string file;
    std::vector<std::string> tags;
  } cases[] = {
      {sjis("NAME 氏名\nTEL1\tphone\nADR1\r\n"), {"NAME", "TEL1", "ADR1"}},
      {"ZIPC", {"ZIPC"}},  // last line without line feed
      {bytes({'A', 'B', 0x01, 'C', '\n'}), {"AB"}},
      {std::string("AB\0CD\n", 6), {"AB"}},
      {"mem1 keeps its case\n", {"mem1"}},
      {"a#b;c\n", {"a#b;c"}},
      // Empty tags: they count and keep the default away.
      {"\n", {""}},
      {" NAME\n\tTEL1\nMEM1\n", {"", "", "MEM1"}},
      {"\nNAME\n", {"", "NAME"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tags, read_items(c.file)) << utf8(c.file);
}

// A UTF-8 byte order mark before the first line is skipped, before the comment test;
// anywhere else its bytes are tag bytes like any others above 0x20.
TEST_F(ItemsTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file;
    std::vector<std::string> tags;
  } cases[] = {
      {bom + "NAME\r\nMEM1\r\n", {"NAME", "MEM1"}},
      {bom + "# comment\nTEL1\n", {"TEL1"}},
      {bom + "; comment\n", {"MEM1"}},
      {bom, {"MEM1"}},
      {bom + "\nNAME\n", {"", "NAME"}},
      {"NAME\n" + bom + "MEM1\n", {"NAME", bom + "MEM1"}},
      {bom + bom + "NAME\n", {bom + "NAME"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tags, read_items(c.file)) << utf8(c.file);
}

TEST_F(ItemsTest, DoubleByteCharactersBelongToTheTag) {
  const std::string tag = sjis("住所１") + bytes({0x80, 0xA0, 0xFD, 0xFF});
  EXPECT_EQ(std::vector<std::string>{tag}, read_items(tag + " remark\n"));
}

TEST_F(ItemsTest, LongLinesGiveOneTagOfAtMost80Bytes) {
  const std::string letters100(100, 'X');
  EXPECT_EQ(std::vector<std::string>{std::string(80, 'X')}, read_items(letters100 + "\n"));

  // The rest of a 300-byte line is no tag of its own.
  const std::string line300 = std::string(250, 'A') + std::string(49, 'B') + "\n";
  EXPECT_EQ((std::vector<std::string>{std::string(80, 'A'), "MEM1"}),
            read_items(line300 + "MEM1\n"));
  const std::string line70000 = "NAME " + std::string(70000, 'C') + "\n";
  EXPECT_EQ((std::vector<std::string>{"NAME", "TEL1"}), read_items(line70000 + "TEL1\n"));
}

// ---- The header line ----

TEST_F(ItemsTest, WorkedExampleInBothModes) {
  set_items({"NAME", "NAPR", "TEL1", "FAX1", "MEM1"});
  const std::string line = header({"NAME", "NAPR", "TEL1", "FAX1", "MEM1"});
  struct Case {
    int16_t dataFormat;
    std::vector<Mapped> expected;
  } cases[] = {
      {0, {{1, 0, 1}, {2, 15, 1}, {3, 0, 2}, {4, 9, 2}, {5, 0, 3}}},
      {1, {{1, 16, 1}, {2, 16, 1}, {3, 16, 2}, {4, 16, 2}, {5, 16, 3}}},
  };
  for (const Case& c : cases) {
    Settings.dataFormat = c.dataFormat;
    EXPECT_EQ(c.expected, map_line(line)) << "dataFormat " << c.dataFormat;
  }
}

TEST_F(ItemsTest, EditTypeAndColumnOfEveryTag) {
  // Behind MEM1 (column 1): an item that opens a column gets 2, one that does not gets 1.
  struct Case {
    const char* tag;
    int editType;
    int column;
  } cases[] = {
      {"NAME", 0, 2},  {"TEL1", 0, 2},  {"OFCE", 0, 2},  {"SCTN", 0, 2},  {"ADR1", 0, 2},
      {"PSTN", 0, 2},  {"NAPR", 0, 2},  {"OFPR", 0, 2},  {"ALRM", 1, 1},  {"BRTH", 2, 1},
      {"ETDY", 3, 2},  {"FNDY", 4, 2},  {"TIM1", 5, 2},  {"TIM2", 6, 1},  {"PRTY", 7, 1},
      {"ZIPC", 8, 2},  {"FAX1", 9, 2},  {"CHK1", 10, 1}, {"CHK2", 11, 1}, {"CHK3", 12, 1},
      {"CHK4", 13, 1}, {"SCRT", 14, 1}, {"LTDY", 17, 2}, {"alrm", 1, 1},  {"Tim2", 6, 1},
      {"ALRM1", 0, 2}, {"ALR", 0, 2},
  };
  for (const Case& c : cases) {
    set_items({"MEM1", c.tag});
    // The header spells the tag as listed, so prefixes of it still match.
    const std::vector<Mapped> expected = {{1, 0, 1}, {2, c.editType, c.column}};
    EXPECT_EQ(expected, map_line(header({"MEM1", c.tag}))) << c.tag;
  }
}

TEST_F(ItemsTest, PartnerCountsOnlyToTheLeftAndWhenListed) {
  struct Case {
    std::vector<std::string> items;
    std::vector<std::string> fields;
    std::vector<Mapped> expected;  // by item
  } cases[] = {
      // Partner to the left: the item shares its column.
      {{"NAME", "NAPR"}, {"NAME", "NAPR"}, {{1, 0, 1}, {2, 15, 1}}},
      {{"OFCE", "OFPR"}, {"OFCE", "OFPR"}, {{1, 0, 1}, {2, 15, 1}}},
      {{"ZIPC", "ADR1"}, {"ZIPC", "ADR1"}, {{1, 8, 1}, {2, 0, 1}}},
      {{"SCTN", "PSTN"}, {"SCTN", "PSTN"}, {{1, 0, 1}, {2, 0, 1}}},
      {{"TEL1", "FAX1"}, {"TEL1", "FAX1"}, {{1, 0, 1}, {2, 9, 1}}},
      {{"ETDY", "FNDY"}, {"ETDY", "FNDY"}, {{1, 3, 1}, {2, 4, 1}}},
      // The item file's order does not matter, the header's does.
      {{"NAPR", "NAME"}, {"NAME", "NAPR"}, {{2, 15, 1}, {1, 0, 1}}},
      // Partner to the right: both open a column.
      {{"NAME", "NAPR"}, {"NAPR", "NAME"}, {{2, 0, 2}, {1, 0, 1}}},
      {{"ZIPC", "ADR1"}, {"ADR1", "ZIPC"}, {{2, 8, 2}, {1, 0, 1}}},
      {{"TEL1", "FAX1"}, {"FAX1", "TEL1"}, {{2, 0, 2}, {1, 9, 1}}},
      // Partner in the header but not listed.
      {{"NAPR"}, {"NAME", "NAPR"}, {{2, 0, 1}}},
      {{"ADR1"}, {"ZIPC", "ADR1"}, {{2, 0, 1}}},
      {{"FAX1"}, {"TEL1", "FAX1"}, {{2, 9, 1}}},
      // Partner listed but not in this header.
      {{"NAME", "NAPR"}, {"NAPR"}, {kUnmapped, {1, 0, 1}}},
      // Found case-blind and through the first entry that begins with its tag.
      {{"name", "NAPR"}, {"NAME", "NAPR"}, {{1, 0, 1}, {2, 15, 1}}},
      {{"TEL1X", "TEL1", "FAX1"}, {"TEL1", "FAX1"}, {kUnmapped, {1, 0, 1}, {2, 9, 2}}},
      {{"TEL1", "TEL1X", "FAX1"}, {"TEL1X", "FAX1"}, {{1, 0, 1}, kUnmapped, {2, 9, 1}}},
      // A shorter tag that claims the partner's field is not the partner.
      {{"TEL", "FAX1"}, {"TEL1", "FAX1"}, {{1, 0, 1}, {2, 9, 2}}},
      // The shared column is the most recent one, not the partner's.
      {{"ZIPC", "TEL1", "ADR1"}, {"ZIPC", "TEL1", "ADR1"}, {{1, 8, 1}, {2, 0, 2}, {3, 0, 2}}},
  };
  for (const Case& c : cases) {
    set_items(c.items);
    EXPECT_EQ(c.expected, map_line(header(c.fields)))
        << c.items.front() << "... / " << header(c.fields);
  }
}

TEST_F(ItemsTest, ItemThatOpensNoColumnFirstGetsColumnZero) {
  set_items({"ALRM", "TIM1", "TIM2", "MEM1"});
  const std::vector<Mapped> expected = {{1, 1, 0}, {2, 5, 1}, {3, 6, 1}, {4, 0, 2}};
  EXPECT_EQ(expected, map_line(header({"ALRM", "TIM1", "TIM2", "MEM1"})));
}

TEST_F(ItemsTest, TagClaimsEveryHeaderTagItBegins) {
  set_items({"TEL", "TEL1"});
  EXPECT_EQ((std::vector<Mapped>{{2, 0, 2}, kUnmapped}), map_line(header({"TEL1", "TEL2"})));

  set_items({"mem1"});
  EXPECT_EQ((std::vector<Mapped>{{2, 0, 1}}), map_line(header({"NAME", "MEM1", "TEL1"})));

  // Each match moves the counter by the entry's rule.
  set_items({"CHK", "MEM1"});
  EXPECT_EQ((std::vector<Mapped>{{2, 0, 2}, {3, 0, 3}}),
            map_line(header({"CHK1", "CHK2", "MEM1"})));
  set_items({"CHK1", "MEM1"});
  EXPECT_EQ((std::vector<Mapped>{{1, 10, 0}, {2, 0, 1}}), map_line(header({"CHK1", "MEM1"})));
}

TEST_F(ItemsTest, EmptyTagMatchesAfterEveryUnclaimedQuote) {
  // "i","NAME","TEL1"\n: the empty tag matches behind the quotes at 0, 2, 9, 11 and 16;
  // NAME claims the one at 4.
  set_items({"NAME", ""});
  EXPECT_EQ((std::vector<Mapped>{{1, 0, 3}, {2, 0, 6}}), map_line(header({"NAME", "TEL1"})));
  // Without a line feed the last match is behind the opening quote of TEL1.
  EXPECT_EQ((std::vector<Mapped>{{1, 0, 3}, {2, 0, 5}}), map_line(header({"NAME", "TEL1"}, "")));

  // Listed first, it claims every position.
  set_items({"", "NAME"});
  EXPECT_EQ((std::vector<Mapped>{{2, 0, 6}, kUnmapped}), map_line(header({"NAME", "TEL1"})));
}

TEST_F(ItemsTest, HeaderRemapsFromScratch) {
  set_items({"MEM1", "NAME"});
  EXPECT_EQ((std::vector<Mapped>{{2, 0, 2}, {1, 0, 1}}), map_line(header({"NAME", "MEM1"})));
  // map_line starts from stale fieldNo values; a header naming nothing clears them all.
  EXPECT_EQ((std::vector<Mapped>{kUnmapped, kUnmapped}), map_line(header({"TEL1", "ADR1"})));
  EXPECT_EQ((std::vector<Mapped>{kUnmapped, kUnmapped}), map_line("\"i\"\n"));
  EXPECT_EQ((std::vector<Mapped>{kUnmapped, kUnmapped}), map_line("\"i\""));
}

TEST_F(ItemsTest, EveryCommaCountsAsAField) {
  set_items({"MEM1", "NAME"});
  EXPECT_EQ((std::vector<Mapped>{{4, 0, 2}, {1, 0, 1}}), map_line("\"i\",\"NAME\",,x,\"MEM1\"\n"));
  // A comma inside a header tag counts too.
  EXPECT_EQ((std::vector<Mapped>{{4, 0, 2}, {1, 0, 1}}),
            map_line("\"i\",\"NAME\",\"A,B\",\"MEM1\"\n"));
}

TEST_F(ItemsTest, MatchingStopsAtTheLinesEnd) {
  // A NUL ends the header's text.
  static constexpr char kWithNul[] = "\"i\",\"NAME\"\0,\"MEM1\"\n";
  set_items({"NAME", "MEM1"});
  EXPECT_EQ((std::vector<Mapped>{{1, 0, 1}, kUnmapped}),
            map_line(std::string(kWithNul, sizeof kWithNul - 1)));

  // A tag longer than what is left does not match, even where the rest is its start.
  set_items({"MEM1X", "MEM"});
  EXPECT_EQ((std::vector<Mapped>{kUnmapped, {1, 0, 1}}), map_line("\"i\",\"MEM1"));
  set_items({"MEM1"});
  EXPECT_EQ((std::vector<Mapped>{kUnmapped}), map_line("\"i\",\"MEM"));
  EXPECT_EQ((std::vector<Mapped>{{1, 0, 1}}), map_line("\"i\",\"MEM1"));
}

TEST_F(ItemsTest, LongHeaderLine) {
  // Far more fields than a header of the organizer holds, and a line past 60000 bytes.
  std::vector<std::string> fields(20000, "PAD");
  fields.push_back("MEM1");
  set_items({"MEM1"});
  EXPECT_EQ((std::vector<Mapped>{{20001, 0, 1}}), map_line(header(fields)));

  // Every match of an empty tag opens a column.
  set_items({""});
  EXPECT_EQ((std::vector<Mapped>{{20001, 0, 2 * 20001 + 2}}), map_line(header(fields)));
}

}  // namespace
