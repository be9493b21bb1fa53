// Titles cut to what a list shows: the one bounded walk against the full column count
// and the plain prefix.
#include <cstdint>
#include <string>
#include <vector>

#include "charset/state.h"
#include "export/mapping.h"
#include "testutil.h"

namespace {

TEST(Titles, CutWhereTheFullCountSays) {
  // One column and two, three-byte half-width kana, four bytes, and broken characters.
  const std::vector<std::string> pieces = {"a",
                                           "見",
                                           "\xEF\xBD\xB1",
                                           "\xEF\xBE\x9F",
                                           "\xEF\xBD\xA0",
                                           "\xC3\xA9",
                                           "\xF0\x9F\x98\x80",
                                           "\x80",
                                           "\xE3\x81",
                                           "\xEF"};
  uint32_t seed = 60;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 40000; ++round) {
    // Half the rounds without the vector steps, as on a host without them.
    Charset.wordScanVectors = round % 4 < 2;
    std::string line;
    const std::size_t length = next() % 220;
    while (line.size() < length) line += pieces[next() % (round % 2 == 0 ? 4 : pieces.size())];
    std::string expected = line;
    if (line.size() > kTitleColumns && display_columns(line) > kTitleColumns) {
      expected = line.substr(0, columns_prefix(line, kTitleColumns - 2)) + "…";
    }
    std::string store;
    ASSERT_BYTES(expected, std::string(cut_title(line, store))) << round;
  }
  Charset.wordScanVectors = true;
}

}  // namespace
