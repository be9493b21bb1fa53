// Eight and sixteen bytes at a time: plain_prefix against the bytes one by one.
#include "charset/word_scan.h"

#include <cstddef>
#include <string>

#include "charset/state.h"
#include "testutil.h"

namespace {

// Counts the leading bytes that need no escaping with a plain loop, then expects plain_prefix to
// give the same count with vectors on and off.
TEST(WordScan, PlainPrefixAgreesWithTheBytewiseRules) {
  int round = 0;
  for (const std::string& text : escaper_texts()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t plain = 0;
    // Bytes from 0x80 up count as plain, which needs the unsigned view of the text.
    while (plain < text.size() && bytes[plain] >= 0x20 && bytes[plain] != 0x7F &&
           bytes[plain] != '\\' && bytes[plain] != ';' && bytes[plain] != ',') {
      ++plain;
    }
    for (const bool vectors : {true, false}) {
      Charset.wordScanVectors = vectors;
      ASSERT_EQ(plain, plain_prefix(bytes, text.size(), '\\', ';', ',')) << round << vectors;
    }
    Charset.wordScanVectors = true;
    ++round;
  }
}

}  // namespace
