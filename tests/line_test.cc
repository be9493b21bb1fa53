// The data line: where a quoted field ends.
#include "record/line.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(RecordLine, FieldEnd) {
  struct Case {
    const char* what;
    std::string line;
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
  LineBuffer.bytes.resize(14, ',');
  LineBuffer.bytes[5] = '"';
  EXPECT_EQ(0, at_field_end(5));
}

// The word-at-a-time search ends where the byte-by-byte one does: random lines of the
// bytes that matter around a quote, stale bytes (quotes too) behind the line's NUL and in
// the store's slack, every start and several lengths, store sizes that end a word early.
TEST(RecordLine, FieldEndSearchMatchesTheBytewiseOne) {
  const unsigned char alphabet[] = {'"', '"', ',', '\r', '\n', '\0', 'a', 0x82, 0xA0, ' '};
  std::mt19937 random(25);
  for (int round = 0; round < 3000; ++round) {
    std::string line(random() % 90, 'a');
    for (char& c : line) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    load_line(line);
    const std::size_t slack = random() % 12;
    for (std::size_t i = 0; i < slack; ++i) LineBuffer.bytes.push_back(random() % 2 ? '"' : ',');
    const Cursor length = static_cast<Cursor>(line.size());
    for (Cursor pos = -1; pos <= length + 1; ++pos) {
      for (Cursor lineLength : {length, length / 2, length + 9, pos + 3}) {
        ASSERT_EQ(find_field_end_bytewise(pos, lineLength), find_field_end(pos, lineLength))
            << "round " << round << ", from " << pos << ", length " << lineLength;
      }
    }
  }
}

}  // namespace
