#include "layout/plain_run.h"

#include <string>

#include "layout/char_scan.h"
#include "testutil.h"

namespace {

class PlainRun : public EngineTest {};

// Every window boundary the scanner can meet: a byte that needs a rule of its own at every
// offset 0 to 127 of a 192-byte run of plain characters (one-byte, two-byte and mixed, so
// that the byte falls on a character's first and second byte alike), the run cut before,
// at and after it. The 64-byte scan must end every run where the one-at-a-time loop does.
TEST_F(PlainRun, ScanEndsWhereTheBytewiseLoopEndsAtEveryOffset) {
  constexpr std::size_t kRunBytes = 192;
  struct Special {
    const char* what;
    std::string bytes;
    bool endsLine;  // the line ends right behind it
  };
  const Special specials[] = {
      {"TAB", "\t", false},
      {"quote", "\"", false},
      {"in-field line break", "\x1F", false},
      {"NUL", std::string(1, '\0'), false},
      {"organizer lead", "\x84\xDF", false},
      {"organizer code in a kanji row", "\x98\x73", false},
      {"last trail of that row's gap", "\x98\x9E", false},
      {"kanji of that row", "\x98\x62", false},
      {"lead with a trail that cannot be one", "\x82\x7F", false},
      {"lead at the line's end", "\x82", true},
  };
  const std::string backgrounds[] = {"a", "\x82\xA0", "a\x82\xA0"};
  for (const Special& special : specials) {
    for (const std::string& background : backgrounds) {
      for (std::size_t at = 0; at < 128; ++at) {
        std::string line;
        while (line.size() < kRunBytes) line += background;
        line.resize(kRunBytes);
        line.replace(at, special.bytes.size(), special.bytes);
        load_line(line);
        const Cursor lineLength = special.endsLine ? static_cast<Cursor>(at) + 1 : kRunBytes;
        for (Cursor cut : {static_cast<Cursor>(at), static_cast<Cursor>(at) + 1,
                           static_cast<Cursor>(at) + 2, static_cast<Cursor>(kRunBytes)}) {
          const Cursor runEnd = std::min(cut, lineLength);
          ASSERT_EQ(plain_run_end_bytewise(LineBuffer.bytes.data(), 0, runEnd, lineLength),
                    plain_run_end(LineBuffer.bytes.data(), 0, runEnd, lineLength))
              << special.what << " at " << at << " in runs of " << utf8(background)
              << ", run cut at " << runEnd;
          ASSERT_EQ(
              plain_run_end_exceptions_bytewise(LineBuffer.bytes.data(), 0, runEnd, lineLength),
              plain_run_end_blocks(LineBuffer.bytes.data(), 0, runEnd, lineLength))
              << special.what << " at " << at << " in runs of " << utf8(background)
              << ", run cut at " << runEnd << ", exception blocks";
        }
        // The short values' test of their first 32 bytes (those before the line's length),
        // 32 and 16 bytes at a time.
        const Cursor shortEnd = std::min<Cursor>(32, lineLength);
        const Cursor plain =
            plain_run_end_bytewise(LineBuffer.bytes.data(), 0, shortEnd, lineLength);
        for (bool wide : {true, false}) {
          const Cursor first = first_rule_of_32(LineBuffer.bytes.data(), 0, lineLength, wide);
          ASSERT_TRUE(plain < shortEnd ? first == plain : first >= shortEnd)
              << special.what << " at " << at << " in runs of " << utf8(background)
              << ", the first 32 bytes" << (wide ? ", wide" : "");
        }
        for (Cursor from : {Cursor{0}, Cursor{1}}) {
          ASSERT_EQ(next_stop_bytewise(from), next_stop(from))
              << special.what << " at " << at << " in runs of " << utf8(background)
              << ", look-ahead from " << from;
        }
      }
    }
  }
}

// Every code that the rules convert is one that the scan leaves to them: a run that took it
// in would copy it unconverted.
TEST_F(PlainRun, EveryConvertedCodeStopsTheRun) {
  for (unsigned code = 0x8140; code <= 0xFCFC; ++code) {
    const unsigned char bytes[3] = {static_cast<unsigned char>(code >> 8),
                                    static_cast<unsigned char>(code & 0xFF), 'a'};
    if (!is_lead_byte(bytes[0]) || !is_trail_byte(bytes[1])) continue;
    if (DeviceCharLookup[code] == 0) continue;
    ASSERT_TRUE(plain_run_detail::is_row_start(bytes)) << std::hex << code;
    ASSERT_TRUE(is_layout_exception(bytes)) << std::hex << code;
    const std::string line(reinterpret_cast<const char*>(bytes), 3);
    load_line(line + std::string(70, 'a'));
    ASSERT_EQ(0, plain_run_end(LineBuffer.bytes.data(), 0, 3, 73)) << std::hex << code;
  }
}

}  // namespace
