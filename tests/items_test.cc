#include "record/items.h"

#include <cstring>
#include <string>
#include <vector>

#include "bufio/BUFIO.h"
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

}  // namespace
