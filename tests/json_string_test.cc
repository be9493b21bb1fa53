// JSON strings: the escapes, and a whole string against the rules byte by byte.
#include "export/json_string.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(JsonString, EscapesStrings) {
  std::string out;
  json_append_string(std::string("q\"b\\n\nt\t") + "\x01\x1F\x7F" + "見", out);
  EXPECT_BYTES("\"q\\\"b\\\\n\\nt\\t\\u0001\\u001f\\u007f見\"", out);
}

// The escaper steps over plain text 16 bytes or a word at a time; byte by byte it must
// agree with the plain rules.
TEST(JsonString, EscapingAgreesWithTheBytewiseRules) {
  int round = 0;
  for (const std::string& text : escaper_texts()) {
    std::string json = "\"";
    for (unsigned char b : text) {
      static constexpr char kHex[] = "0123456789abcdef";
      if (b == '"' || b == '\\') {
        json += '\\';
        json += static_cast<char>(b);
      } else if (b == '\n') {
        json += "\\n";
      } else if (b == '\t') {
        json += "\\t";
      } else if (b < 0x20 || b == 0x7F) {
        json += std::string("\\u00") + kHex[b >> 4] + kHex[b & 15];
      } else {
        json += static_cast<char>(b);
      }
    }
    json += '"';
    std::string out;
    json_append_string(text, out);
    ASSERT_EQ(json, out) << round++;
  }
}

}  // namespace
