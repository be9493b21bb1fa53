// OutBuffer: appends, fills, trims and growth.
#include "layout/out_buffer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(OutBuffer, AppendAndTrimMoveTheWriteIndex) {
  Cursor outIndex = -1;
  out_trim(outIndex);
  EXPECT_EQ(-1, outIndex);

  out_append(outIndex, 'a');
  EXPECT_EQ(0, outIndex);
  EXPECT_EQ('a', OutBuffer.bytes[0]);
  for (unsigned char b : {0xA0, 0x7F, 0x21, 0x20, 0x09, 0x01, 0x00, 0x0D}) out_append(outIndex, b);
  out_newline(outIndex);
  EXPECT_EQ(9, outIndex);
  EXPECT_EQ(0x0A, OutBuffer.bytes[9]);

  // Stops on the last byte above 0x20, bytes from 0x80 included.
  out_trim(outIndex);
  EXPECT_BYTES(bytes({'a', 0xA0, 0x7F, 0x21}), out_text(outIndex));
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

TEST(OutBuffer, OutBufferGrowsAndKeepsItsBytes) {
  OutBuffer.bytes.assign(kOutInitialSize, 0);
  constexpr Cursor kBytes = 100000;
  Cursor outIndex = -1;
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
TEST(OutBuffer, FillIsSingleAppendsUpToTheStoresEnd) {
  constexpr Cursor kSize = static_cast<Cursor>(kOutInitialSize);
  for (Cursor start = kSize - 40; start <= kSize; ++start) {
    for (Cursor count = -1; count <= 40; ++count) {
      OutBuffer.bytes.assign(kOutInitialSize, 'X');
      Cursor outIndex = start - 1;
      out_fill(outIndex, '\t', count);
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
  OutBuffer.bytes.assign(kOutInitialSize, 0);
}

// A text copied 16 bytes at a time gives what its bytes up to the NUL give, wherever the
// write index stands against the store's end, whatever follows the NUL, whatever the limit.
TEST(OutBuffer, TextCopyIsTheTextUpToItsNul) {
  Random next{0x2545F4914F6CDD1Dull};
  constexpr Cursor kSize = static_cast<Cursor>(kOutInitialSize);
  for (int round = 0; round < 20000; ++round) {
    char text[48];
    for (char& c : text) c = static_cast<char>(next() % 2 ? 0 : 1 + next() % 255);
    const std::size_t length = next() % 40;
    text[length] = '\0';
    for (std::size_t i = 0; i < length; ++i) {
      if (text[i] == '\0') text[i] = 'a';
    }
    const Cursor limit = static_cast<Cursor>(next() % 3 == 0 ? next() % 20 : 16 + next() % 64);
    const Cursor start = next() % 2 ? kSize - 40 + static_cast<Cursor>(next() % 41)
                                    : static_cast<Cursor>(next() % 64);
    std::string results[2];
    Cursor ends[2];
    for (int way = 0; way < 2; ++way) {
      OutBuffer.bytes.assign(kOutInitialSize, 'X');
      Cursor outIndex = start - 1;
      if (way == 0) {
        out_append_text(outIndex, text, limit);
      } else {
        out_append_text_plain(outIndex, text, limit);
      }
      out_append(outIndex, ':');
      ends[way] = outIndex;
      results[way] = out_text(outIndex);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " length " << length << " limit "
                                    << limit << " from " << start);
    ASSERT_EQ(ends[1], ends[0]);
    ASSERT_BYTES(results[1], results[0]);
    ASSERT_EQ(start + std::min<Cursor>(static_cast<Cursor>(length), limit), ends[1]);
  }
  OutBuffer.bytes.assign(kOutInitialSize, 0);
}

}  // namespace
