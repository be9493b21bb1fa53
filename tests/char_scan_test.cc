#include "layout/char_scan.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

class CharScan : public EngineTest {
 protected:
  uint64_t seed_ = 0x9E3779B97F4A7C15ull;
  uint64_t next() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 7;
    seed_ ^= seed_ << 17;
    return seed_;
  }

  // Mostly text (kana, kanji whose trails are lead-range bytes or organizer leads, ASCII),
  // with every kind of exception among it, so that runs cross the 16-byte blocks.
  std::string random_line(std::size_t pieces) {
    static const std::vector<std::string> kText = {
        "a",        "7",        " ",        "\x82\xA0", "\x82\xF0", "\x88\x9F", "\x8C\x84",
        "\x93\x98", "\x9F\xEB", "\x89\xEC", "\xE0\xFC", "\x83\x8B", "\xB1"};
    static const std::vector<std::string> kRare = {"\t",
                                                   "\x1F",
                                                   "\x0C",
                                                   "\x1E",
                                                   "\"",
                                                   "\",",
                                                   std::string(1, '\0'),
                                                   "\x84\xA0",
                                                   "\x98\x9F",
                                                   "\xEB\x5B",
                                                   "\xEC\x40",
                                                   "\xFC\xAE",
                                                   "\xFD",
                                                   "\xFF",
                                                   "\x82",
                                                   "\x82\x7F",
                                                   "\x82\x22",
                                                   "\x9F\x31",
                                                   "\xE0\xFD",
                                                   "\x81\x41",
                                                   "\x80",
                                                   "\xA0"};
    std::string line;
    for (std::size_t i = 0; i < pieces; ++i) {
      const uint64_t r = next();
      line += (r % 16 != 0) ? kText[(r >> 8) % kText.size()] : kRare[(r >> 8) % kRare.size()];
    }
    return line;
  }
};

// Every pair of bytes at every place in a block, and whatever comes before and after it.
TEST_F(CharScan, BlockClassifierFollowsTheByteRuleForEveryPair) {
  unsigned char block[17];
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const int at = (a * 7 + b) % 16;
      for (int i = 0; i < 17; ++i) block[i] = static_cast<unsigned char>(0x41 + (a + b + i) % 3);
      block[at] = static_cast<unsigned char>(a);
      block[at + 1] = static_cast<unsigned char>(b);
      uint32_t expected = 0;
      for (int i = 0; i < 16; ++i) {
        if (is_layout_exception(block + i)) expected |= uint32_t{1} << i;
      }
      ASSERT_EQ(expected, layout_exceptions16(block)) << "bytes " << a << ", " << b << " at " << at;
    }
  }
}

// At every offset of random lines, up to the last block that ends at the store's end.
TEST_F(CharScan, BlockClassifierFollowsTheByteRuleAtEveryOffset) {
  for (int round = 0; round < 300; ++round) {
    load_line(random_line(next() % 120));
    const unsigned char* line = LineBuffer.bytes.data();
    const std::size_t size = LineBuffer.bytes.size();
    for (std::size_t at = 0; at + 17 <= size; ++at) {
      uint32_t expected = 0;
      for (int i = 0; i < 16; ++i) {
        if (is_layout_exception(line + at + i)) expected |= uint32_t{1} << i;
      }
      ASSERT_EQ(expected, layout_exceptions16(line + at)) << "round " << round << " at " << at;
    }
  }
}

// Stepping back gives the answer of the walk from a known start, at every offset and from
// every start the walk finds.
TEST_F(CharScan, BackwardBoundaryTestFollowsTheForwardWalk) {
  for (int round = 0; round < 300; ++round) {
    load_line(random_line(next() % 80));
    const unsigned char* line = LineBuffer.bytes.data();
    const Cursor length = static_cast<Cursor>(LineBuffer.length);
    for (Cursor from = 0; from < length; ++from) {
      if (!starts_character_forward(line, 0, from)) continue;
      for (Cursor at = from; at < length; ++at) {
        ASSERT_EQ(starts_character_forward(line, from, at), starts_character(line, from, at))
            << "round " << round << " from " << from << " at " << at << " in "
            << utf8(std::string(reinterpret_cast<const char*>(line), LineBuffer.length));
      }
    }
  }
}

// Runs that start on any character, end anywhere and belong to fields that stop anywhere
// end where the one-at-a-time loop ends them, also in the last bytes of the store.
TEST_F(CharScan, BlockRunsEndWhereTheBytewiseLoopEnds) {
  for (int round = 0; round < 2000; ++round) {
    load_line(random_line(next() % 100));
    const unsigned char* line = LineBuffer.bytes.data();
    const Cursor length = static_cast<Cursor>(LineBuffer.length);
    if (length == 0) continue;
    for (int pick = 0; pick < 20; ++pick) {
      Cursor run = static_cast<Cursor>(next() % static_cast<uint64_t>(length));
      while (!starts_character_forward(line, 0, run)) --run;
      const Cursor lineLength =
          run + static_cast<Cursor>(next() % static_cast<uint64_t>(length - run + 1));
      const Cursor runEnd =
          run + static_cast<Cursor>(next() % static_cast<uint64_t>(lineLength - run + 1));
      ASSERT_EQ(plain_run_end_exceptions_bytewise(line, run, runEnd, lineLength),
                plain_run_end_blocks(line, run, runEnd, lineLength))
          << "round " << round << " run " << run << " to " << runEnd << ", field to " << lineLength;
    }
  }
}

}  // namespace
