#include "charset/utf8.h"

#include <iconv.h>

#include <random>
#include <string>

#include "host/sjis.h"
#include "testutil.h"

namespace {

const std::string kNoCharacter = "\xEF\xBF\xBD";  // U+FFFD
const std::string kUnmapped = "\xE3\x80\x93";     // U+3013 〓

// The platform converter's own answer for one whole sequence; "" when it refuses it.
std::string reference(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char out[16];
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outp = out;
  size_t outLeft = sizeof out;
  const size_t result = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return "";
  return std::string(out, static_cast<size_t>(outp - out));
}

std::string to_utf8(const std::string& in) {
  std::string out = "kept:";
  sjis_to_utf8(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
  return out.substr(5);
}

bool is_trail(int b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// What the rule gives for one byte on its own.
std::string expected_single(int b) {
  if (b < 0x20 || b == 0x7F) return std::string(1, static_cast<char>(b));
  if (b == 0x80 || b == 0xA0 || b >= 0xFD || is_lead_byte(static_cast<unsigned char>(b))) {
    return kNoCharacter;
  }
  const std::string mapped = reference(std::string(1, static_cast<char>(b)));
  return mapped.empty() ? kNoCharacter : mapped;
}

class Utf8Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(utf8_table_init()); }
};

TEST_F(Utf8Test, EverySingleByteFollowsTheRule) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_BYTES(expected_single(b), to_utf8(std::string(1, static_cast<char>(b)))) << "byte " << b;
  }
  // Half-width katakana, ASCII and the backslash as code page 932 has them.
  EXPECT_BYTES("\xEF\xBD\xA1", to_utf8("\xA1"));
  EXPECT_BYTES("A\\~", to_utf8("A\\~"));
}

// Every lead byte with every byte after it: a valid trail makes one character (the
// converter's, or 〓), any other byte leaves the lead as U+FFFD and is read on its own.
TEST_F(Utf8Test, EveryLeadTrailPairFollowsTheRule) {
  int unmapped = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_lead_byte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      std::string expected;
      if (is_trail(trail)) {
        // User-defined characters would be private-use code points: 〓 instead.
        expected = lead >= 0xF0 && lead <= 0xF9 ? std::string() : reference(pair);
        if (expected.empty()) {
          expected = kUnmapped;
          ++unmapped;
        }
      } else {
        expected = kNoCharacter + expected_single(trail);
      }
      ASSERT_BYTES(expected, to_utf8(pair)) << "pair " << lead << " " << trail;
    }
  }
  EXPECT_GT(unmapped, 0);  // the organizer's own codes among them
}

TEST_F(Utf8Test, KnownCharactersAndWhatIsNoCharacter) {
  EXPECT_BYTES("\xEF\xBD\x9E", to_utf8("\x81\x60"));  // ～ is U+FF5E
  EXPECT_BYTES(
      "あ\x01"
      "a",
      to_utf8(sjis("あ") + "\x01"
                           "a"));                                    // the layout's 0x01
  EXPECT_BYTES(kUnmapped + "x", to_utf8("\xEC\x40x"));               // organizer code
  EXPECT_BYTES(kUnmapped + kUnmapped, to_utf8("\xF0\x40\xF9\xFC"));  // user-defined
  EXPECT_BYTES("a" + kNoCharacter, to_utf8("a\x82"));                // lead at the end
  EXPECT_BYTES(kNoCharacter + "\n", to_utf8("\x82\n"));              // lead, no trail
  EXPECT_BYTES(std::string("\0\r\n", 3), to_utf8(std::string("\0\r\n", 3)));
  EXPECT_BYTES("見本花子、〒150-0001", to_utf8(sjis("見本花子、〒150-0001")));
  EXPECT_BYTES("", to_utf8(""));
}

// What the run counts as replaced: U+3013 for a pair without a character (a user-defined
// one among them), U+FFFD for a byte that is none; the real geta mark and the layout's
// 0x01 are no replacement.
TEST_F(Utf8Test, CountsTheCharactersItReplaces) {
  struct Case {
    std::string sjisBytes;
    long long replaced;
  } cases[] = {
      {sjis("見本〓"), 0},     {"\x01", 0},
      {"\xEC\x40x", 1},        {"a\x82", 1},
      {"\x82\n", 1},           {"\x80\xA0\xFD", 3},
      {"\xEC\x40\xEC\x41", 2}, {"\xF0\x40\xF9\xFC", 2},  // user-defined, each once
  };
  for (const Case& c : cases) {
    utf8_replaced_reset();
    to_utf8(c.sjisBytes);
    EXPECT_EQ(c.replaced, utf8_replaced()) << utf8(c.sjisBytes);
  }
}

// The fast path (runs of ASCII many bytes at a time, chunks of 4096 bytes) against the plain
// one-character loop, on text that mixes ASCII runs of every length with double-byte
// characters, stray leads and every other byte, at and across the chunk boundaries.
TEST_F(Utf8Test, FastPathEqualsThePlainLoop) {
  std::mt19937 random(15);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int size = round < 100 ? pick(64) : pick(9000);
    while (static_cast<int>(text.size()) < size) {
      switch (pick(5)) {
        case 0:
          text +=
              std::string(static_cast<std::size_t>(pick(20)), static_cast<char>(0x20 + pick(95)));
          break;
        case 1:
          text += sjis("あ漢ｶ～");
          break;
        case 2:
          // A long run of three-byte characters, now and then one of two bytes (Greek)
          // or a pair without a character, at every offset against the chunks.
          for (int n = pick(120); n > 0; --n) {
            const int k = pick(40);
            text += k == 0 ? sjis("α") : k == 1 ? std::string("\x85\x40", 2) : sjis("漢");
          }
          break;
        default:
          text += static_cast<char>(pick(256));
          break;
      }
    }
    std::string fast = "x";
    std::string plain = "x";
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Both count the same characters replaced.
    utf8_replaced_reset();
    sjis_to_utf8(in, text.size(), fast);
    const long long fastReplaced = utf8_replaced();
    utf8_replaced_reset();
    sjis_to_utf8_plain(in, text.size(), plain);
    ASSERT_BYTES(plain, fast) << "round " << round;
    ASSERT_EQ(utf8_replaced(), fastReplaced) << "round " << round;
    // Straight into a write slot, as the text file gets it.
    std::string written = "x";
    const BufioHandle sink = bufio_open_sink(&written, -1, true);
    ASSERT_NE(kNoHandle, sink);
    sjis_to_utf8_write(in, text.size(), sink);
    bufio_close(sink);
    ASSERT_BYTES(plain, written) << "round " << round;
  }
}

}  // namespace
