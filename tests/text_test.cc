#include "layout/text.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bufio/BUFIO.h"
#include "layout/char_scan.h"
#include "layout/out_buffer.h"
#include "layout/plain_run.h"
#include "layout/state.h"
#include "record/items.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class TextLayout : public EngineTest {
 protected:
  struct Result {
    std::string text;
    Cursor pos;
    std::string lineAfter;  // LineBuffer's bytes after it (the rules convert in place)
  };

  // format_text from the first field byte of the line that load_line took, `lineLength`
  // bytes of it: OutBuffer's text, the cursor left, and the line as it was left.
  static Result layout_loaded(Cursor lineLength, int32_t column, int typed) {
    Cursor outIndex = -1;
    Cursor pos = 1;
    format_text(pos, outIndex, column, lineLength, typed);
    return {out_text(outIndex), pos, std::string(LineBuffer.bytes.begin(), LineBuffer.bytes.end())};
  }

  // Lays out `field` as the only quoted field of a line, behind `before` (what the record's
  // text already holds), and returns OutBuffer's text and the cursor that format_text left.
  static Result layout(std::string_view field, int32_t column, int typed = 0,
                       std::string_view before = "") {
    std::string line = "\"";
    line += field;
    line += "\"\n";
    const Cursor lineLength = load_line(line);
    Cursor outIndex = -1;
    for (char c : before) out_append(outIndex, static_cast<unsigned char>(c));
    Cursor pos = 1;
    format_text(pos, outIndex, column, lineLength, typed);
    return {out_text(outIndex), pos, {}};
  }

  // As format_tagged lays out item `item` in data-format mode.
  static std::string tagged(std::string_view field, int32_t item) {
    std::string before = ItemList.tags[item];
    before += ':';
    Result r = layout(field, item, 1, before);
    return r.text + "\n";
  }
};

struct Case {
  const char* what;
  int16_t margin;
  int32_t column;
  int16_t useSpaces;
  std::string field;
  std::string expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.margin = c.margin;
    Settings.useSpaces = c.useSpaces;
    std::string line = "\"" + c.field + "\"\n";
    const Cursor lineLength = load_line(line);
    Cursor outIndex = -1;
    Cursor pos = 1;
    format_text(pos, outIndex, c.column, lineLength, 0);
    EXPECT_BYTES(c.expected, out_text(outIndex));
    EXPECT_EQ(static_cast<Cursor>(1 + c.field.size()), pos) << "cursor not on the closing quote";
  }
}

const std::string kDigits = "0123456789";

TEST_F(TextLayout, WrapsBeforeTheMargin) {
  run_cases({
      {"a letter at margin - 4 wraps", 10, 1, 0, "abcdefghij", "abcdef\nghij\n"},
      {"half-width full stops fit until margin - 2", 10, 1, 0, "abcdef" + bytes({0xA1, 0xA1, 0xA1}),
       "abcdef" + bytes({0xA1, 0xA1}) + "\n" + bytes({0xA1}) + "\n"},
      {"comma and sound marks are no-break too", 10, 1, 0, "abcdef" + bytes({0xA4, 0xDE, 0xDF}),
       "abcdef" + bytes({0xA4, 0xDE}) + "\n\xDF\n"},
      {"double-byte characters are two columns", 10, 1, 0, sjis("あいうえお"),
       sjis("あいう\nえお\n")},
      {"a double-byte character is never split", 10, 1, 0, sjis("abcdeあx"), sjis("abcdeあ\nx\n")},
      {"full-width comma stays on the line", 10, 1, 0, sjis("abcdef、x"), sjis("abcdef、\nx\n")},
      {"full-width full stop stays on the line", 10, 1, 0, sjis("abcdef。"), sjis("abcdef。\n")},
      {"full-width full stop after margin - 4 in the next column", 10, 1, 0, sjis("abcdefg。"),
       sjis("abcdef\ng。\n")},
      {"a double-byte 0x81 that is not 、 or 。 wraps", 10, 1, 0, sjis("abcdef～"),
       sjis("abcdef\n～\n")},
      {"after a TAB wrapped lines sit under the value", 30, 1, 0,
       "Tel\t" + repeat(kDigits, 3) + "0",
       "Tel\t\t" + kDigits + "\n\t\t" + kDigits + "\n\t\t" + kDigits + "\n\t\t0\n"},
      {"a TAB further on keeps the wrapped line at the column", 30, 1, 0,
       "Tel\t" + kDigits + "0123\tab", "Tel\t\t" + kDigits + "\n0123\t\tab\n"},
      {"continuation with spaces", 30, 1, 1, "Tel\t" + kDigits + "01",
       "Tel" + std::string(13, ' ') + kDigits + "\n" + std::string(16, ' ') + "01\n"},
      {"wrapped lines keep the item's column", 26, 3, 0, "abcdefghij", "\t\tabcdef\n\t\tghij\n"},
      {"indentation at margin - 4 leaves it alone on the first line", 20, 3, 0, "abc",
       "\t\t\n\t\ta\n\t\tb\n\t\tc\n"},
  });
}

TEST_F(TextLayout, ExpandsTabs) {
  run_cases({
      {"to the item's tab stop", 80, 1, 0, "ab\tcd", "ab\t\tcd\n"},
      {"with spaces", 80, 1, 1, "ab\tcd", "ab" + std::string(14, ' ') + "cd\n"},
      {"in column 2 the stop is 24", 80, 2, 0, "ab\tcd", "\tab\t\tcd\n"},
      {"in column 2 with spaces", 80, 2, 1, "ab\tcd",
       std::string(8, ' ') + "ab" + std::string(14, ' ') + "cd\n"},
      {"past the stop a TAB writes nothing", 80, 1, 0, "abcdefghijklmnopq\tx",
       "abcdefghijklmnopqx\n"},
      // The TAB form falls back to the multiple of 8 (16), the space form stays at 17,
      // and wrapping is decided on that count.
      {"past the stop the count falls back to the tab stop", 30, 1, 0,
       "abcdefghijklmnopq\tABCDEFGHIJKL", "abcdefghijklmnopqABCDEFGHIJ\n\t\tKL\n"},
      {"past the stop with spaces the count stays", 30, 1, 1, "abcdefghijklmnopq\tABCDEFGHIJKL",
       "abcdefghijklmnopqABCDEFGHI\n" + std::string(16, ' ') + "JKL\n"},
      {"two TABs in a row", 80, 1, 0, "a\t\tb", "a\t\tb\n"},
  });
}

TEST_F(TextLayout, BreaksLinesAndDropsControlBytes) {
  run_cases({
      {"in-field line break in column 2", 80, 2, 0,
       "ab\x1F"
       "cd",
       "\tab\n\tcd\n"},
      {"two breaks leave a line of indentation only", 80, 2, 0,
       "ab\x1F\x1F"
       "cd",
       "\tab\n\t\n\tcd\n"},
      {"a break after a TAB indents under the value", 80, 1, 0,
       "Tel\t123\x1F"
       "456",
       "Tel\t\t123\n\t\t456\n"},
      {"a break followed by a TAB goes to the column", 80, 1, 0,
       "a\tb\x1F"
       "c\td",
       "a\t\tb\nc\t\td\n"},
      {"a break right before the end", 80, 1, 0, "ab\x1F", "ab\n"},
      {"form feed and record mark are dropped", 80, 1, 0,
       "a\x0C"
       "b\x1E"
       "c",
       "abc\n"},
      {"dropped bytes take no column", 10, 1, 0,
       "abc\x0C\x0C\x1E\x1E"
       "def"
       "g",
       "abcdef\ng\n"},
      {"trailing blanks are trimmed", 80, 1, 0, "ab \t ", "ab\n"},
  });
}

TEST_F(TextLayout, SkipsLeadingMem1Prefix) {
  run_cases({
      {"upper case", 80, 1, 0, "MEM1:abc", "abc\n"},
      {"lower case", 80, 1, 0, "mem1:abc", "abc\n"},
      {"mixed case", 80, 1, 0, "mEm1:abc", "abc\n"},
      {"the prefix alone", 80, 2, 0, "MEM1:", "\n"},
      {"without colon it stays", 80, 1, 0, "MEM1abc", "MEM1abc\n"},
      {"the bare tag stays", 80, 1, 0, "MEM1", "MEM1\n"},
      {"only at the start", 80, 1, 0, "aMEM1:b", "aMEM1:b\n"},
      {"only once", 80, 1, 0, "MEM1:MEM1:x", "MEM1:x\n"},
  });
}

TEST_F(TextLayout, IndentationAtOrPastTheMargin) {
  const std::string ten(10, '\t');
  run_cases({
      {"column 11 at margin 80: one character a line", 80, 11, 0, "ab",
       ten + "\n" + ten + "a\n" + ten + "b\n"},
      {"column 12 with spaces is 88 columns", 200, 12, 1, "ab", std::string(88, ' ') + "ab\n"},
      {"column 12 with TABs", 200, 12, 0, "ab", std::string(11, '\t') + "ab\n"},
      {"columns below 1 get no indentation", 80, 0, 0, "ab", "ab\n"},
  });
}

TEST_F(TextLayout, EmptyFieldEndsPreviousTextWithOneLineFeed) {
  EXPECT_BYTES("\n", layout("", 3).text);
  EXPECT_BYTES("xyz\n", layout("", 3, 0, "xyz \t\n\t\t\n").text);
  EXPECT_BYTES("xyz\n", layout(" \t", 2, 0, "xyz\n").text);
}

TEST_F(TextLayout, TypedWritesOnlyTheTextAndCountsFromZero) {
  Settings.margin = 10;
  Result r = layout("abcdefghij", 1, 1, "[XYZW]");
  EXPECT_BYTES("[XYZW]abcdef\nghij", r.text);
  EXPECT_EQ(11, r.pos);

  // A wrapped line of a typed field starts at the item's column.
  Settings.margin = 20;
  EXPECT_BYTES("\t[]abcdefghijklmnop\n\tqrstuvwx\n\tyz",
               layout("abcdefghijklmnopqrstuvwxyz", 2, 1, "\t[]").text);
  Settings.margin = 10;
  // Nothing is trimmed, nothing is added.
  EXPECT_BYTES("[ab  ", layout("ab  ", 1, 1, "[").text);
  EXPECT_BYTES("[", layout("", 1, 1, "[").text);
  EXPECT_BYTES("[x", layout("Mem1:x", 1, 1, "[").text);
}

TEST_F(TextLayout, DataFormatKeepsTheTextAsItIs) {
  Settings.dataFormat = 1;
  Settings.margin = 10;
  std::strcpy(ItemList.tags[0], "MEM1");
  std::strcpy(ItemList.tags[3], "Tel1");
  ItemList.count = 4;

  EXPECT_BYTES("MEM1:ab\nMEM1:cd\n", tagged("ab\x1F"
                                            "cd",
                                            0));
  // The third value names the item, and its tag is written as the item list holds it.
  EXPECT_BYTES("Tel1:a\nTel1:\nTel1:b\n", tagged("a\x1F\x1F"
                                                 "b",
                                                 3));
  EXPECT_BYTES("MEM1:a\tb\t\tc\n", tagged("a\tb\t\tc", 0));
  EXPECT_BYTES("MEM1:abcdefghijklmnop\n", tagged("abcdefghijklmnop", 0));
  EXPECT_BYTES("MEM1:ac \n", tagged("MEM1:a\x0C"
                                    "c\x1E ",
                                    0));
  EXPECT_BYTES(sjis("MEM1:あいうえおかきくけこ\n"), tagged(sjis("あいうえおかきくけこ"), 0));

  // Called for a free-text item in data-format mode: no indentation, still trimmed.
  EXPECT_BYTES("a\tb\n", layout("a\tb \t", 3).text);
}

TEST_F(TextLayout, IndentToColumn) {
  struct IndentCase {
    const char* what;
    int32_t column;
    int16_t useSpaces;
    int afterTab;
    std::string line;  // the cursor stands on its first byte
    Cursor width;
    std::string expected;
  };
  const std::vector<IndentCase> cases = {
      {"column 1", 1, 0, 0, "x\"\n", 0, ""},
      {"column 3", 3, 0, 0, "x\"\n", 16, "\t\t"},
      {"column 3 with spaces", 3, 1, 0, "x\"\n", 16, std::string(16, ' ')},
      {"after a TAB, none to come", 1, 0, 1, "xab\"\n", 16, "\t\t"},
      {"after a TAB, another to come", 2, 0, 1, "xab\tc\"\n", 8, "\t"},
      {"after a TAB, a break comes first", 1, 0, 1, "xa\x1F\tc\"\n", 16, "\t\t"},
      {"after a TAB, the field ends first", 1, 0, 1, "xa\",\"\t\"\n", 16, "\t\t"},
      {"after a TAB, a quote inside the value", 1, 0, 1, "xa\"b\tc\"\n", 0, ""},
      {"after a TAB, spaces", 2, 1, 1, "xab\"\n", 24, std::string(24, ' ')},
      {"after a TAB, the line ends without a quote", 1, 0, 1, "xab", 16, "\t\t"},
  };
  for (const IndentCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.useSpaces = c.useSpaces;
    load_line(c.line);
    Cursor outIndex = -1;
    EXPECT_EQ(c.width, indent_to_column(c.column, outIndex, c.afterTab, 0));
    EXPECT_BYTES(c.expected, out_text(outIndex));
  }
}

TEST_F(TextLayout, NeverReadsPastTheLine) {
  // A lead byte as the line's last byte, with nothing behind it but the NUL.
  std::string line = "\"ab" + bytes({0x82});
  Cursor lineLength = load_line(line);
  Cursor outIndex = -1;
  Cursor pos = 1;
  format_text(pos, outIndex, 1, lineLength, 1);
  EXPECT_EQ(lineLength, pos);
  std::string text = out_text(outIndex);
  EXPECT_EQ(3u, text.size());
  EXPECT_EQ(std::string::npos, text.find('\0'));

  // The line's text ends at a NUL inside the stored bytes.
  line = std::string("\"ab") + bytes({0x82}) + std::string(1, '\0') + "cd\"\n";
  lineLength = load_line(line);
  ASSERT_EQ(4, lineLength);
  outIndex = -1;
  pos = 1;
  format_text(pos, outIndex, 1, lineLength, 1);
  EXPECT_EQ(lineLength, pos);
  text = out_text(outIndex);
  EXPECT_EQ(3u, text.size());
  EXPECT_EQ(std::string::npos, text.find('\0'));

  // An unclosed value after a TAB: every wrap looks ahead to the line's end.
  Settings.margin = 10;
  line = "\"a\tbc";
  lineLength = load_line(line);
  outIndex = -1;
  pos = 1;
  format_text(pos, outIndex, 1, lineLength, 0);
  EXPECT_EQ(lineLength, pos);
  EXPECT_BYTES("a\t\t\n\t\tb\n\t\tc\n", out_text(outIndex));
}

// These need the organizer-character conversion.
TEST_F(TextLayout, StrayLeadByteBeforeTheClosingQuote) {
  const std::string field = "ab" + bytes({0x82});
  Result r = layout(field, 1);
  EXPECT_BYTES("ab\n", r.text);
  EXPECT_EQ(4, r.pos);
  r = layout(field, 1, 1);
  EXPECT_BYTES("ab\x01", r.text);
  EXPECT_EQ(4, r.pos);
}

TEST_F(TextLayout, ConvertedKanaAndSoundMarkAreTwoCharacters) {
  Settings.margin = 10;
  EXPECT_BYTES("abcdef\n" + bytes({0xB6, 0xDE}) + "\n",
               layout("abcdef" + bytes({0xEC, 0xAA}), 1).text);
}

}  // namespace

namespace {

// Pieces that random fields are made of: every kind of byte the layout treats on its own.
const std::vector<std::string> kPieces = {
    "a",        "Z",
    "1",        " ",
    ",",        "\"",
    "\",",      "\t",
    "\x1F",     "\x0C",
    "\x1E",     "\x01",
    "\xA1",     "\xA4",
    "\xB6\xDE", "\xDF",
    "\x82\xA0", "\x82\xEC",
    "\x88\x9F", "\x8C\x8E",
    "\x81\x41", "\x81\x42",
    "\x82\x84", "\x84\xD6",
    "\x84\xA0", "\x98\x73",
    "\x98\x9F", "\xEC\x40",
    "\xEC\x7F", "\xEC\xAA",
    "\xEB\x5B", "\xFC\xAE",
    "\x82\x22", "\x82\x2C",
    "\x82\x0A", "\x82\x7F",
    "\x82\xFD", "\x82",
    "\xE0",     "\xFC",
    "\xFD",     "\xFF",
    "\x80",     "\xA0",
    "\x9F\x9F", "\xE0\xE0\xE0",
    "\x98\x62", "\x98\x9E",
};

}  // namespace

// Copying plain characters a run at a time must give exactly what the rules give one
// character at a time, wherever a run starts or stops.
TEST_F(TextLayout, PlainRunsGiveWhatTheRulesGive) {
  Random next{88172645463325252ull};
  for (int round = 0; round < 3000; ++round) {
    std::string field;
    const size_t pieces = next() % 160;
    for (size_t i = 0; i < pieces; ++i) {
      // Mostly plain text, so that long runs cross the 64-byte windows.
      // The choice and the piece come from different bits, so that every piece is reached.
      const uint64_t r = next();
      const uint64_t kind = r % 8;
      const uint64_t pick = r >> 8;
      field += (kind % 4 != 0) ? kPieces[kind < 4 ? 18 + pick % 3 : pick % 3]
                               : kPieces[pick % kPieces.size()];
    }
    Settings.margin = static_cast<int16_t>(10 + next() % 111);
    Settings.useSpaces = static_cast<int16_t>(next() % 2);
    Settings.dataFormat = static_cast<int16_t>(next() % 4 == 0);
    const int32_t column = static_cast<int32_t>(next() % 5);
    const int typed = static_cast<int>(next() % 2);
    std::strcpy(ItemList.tags[column], "MEM1");
    const std::string tail = (next() % 2) ? "\"\r\n" : "";

    // Runs 32 bytes at a time where the processor can, runs 16 at a time, runs found by
    // the exception blocks, the rules.
    constexpr int kWays = 4;
    constexpr int kRules = kWays - 1;
    Result results[kWays];
    for (int way = 0; way < kWays; ++way) {
      Layout.plainRuns = way != kRules;
      Layout.wideWindows = way == 0;
      Layout.blockScan = way == 2;
      results[way] = layout_loaded(load_line("\"" + field + tail), column, typed);
    }
    Layout.plainRuns = true;
    Layout.wideWindows = true;
    Layout.blockScan = false;
    SCOPED_TRACE(testing::Message() << "round " << round << " margin " << Settings.margin
                                    << " column " << column << " typed " << typed);
    for (int way = 0; way < kRules; ++way) {
      static const char* const kWayNames[] = {"wide windows", "narrow windows", "blocks"};
      SCOPED_TRACE(kWayNames[way]);
      ASSERT_BYTES(results[kRules].text, results[way].text);
      ASSERT_EQ(results[kRules].pos, results[way].pos);
      ASSERT_BYTES(results[kRules].lineAfter, results[way].lineAfter);
    }
  }
}

// Lines after a TAB, where the continuation indent is guessed and taken back at a TAB:
// labels, TABs and line breaks at every distance from each other and from the wraps,
// with NULs, quotes, codes the rules convert, and fields cut short of a TAB behind them.
TEST_F(TextLayout, GuessedContinuationGivesWhatTheLookAheadGives) {
  Random next{0x9E3779B97F4A7C15ull};
  const std::vector<std::string> odd = {
      "\t",   std::string(1, '\0'), "\"x",  "\",",  "\xEC\xAA", "\x84\xA0",
      "\x82", "\x81\x41",           "\xDE", "\x0C", "\x1F"};
  for (int round = 0; round < 4000; ++round) {
    std::string field;
    const size_t segments = 1 + next() % 8;
    for (size_t i = 0; i < segments; ++i) {
      // Mostly short labels, sometimes one long enough to wrap before its TAB.
      const size_t label = next() % 4 == 0 ? 40 + next() % 200 : next() % 12;
      for (size_t k = 0; k < label; ++k) {
        const uint64_t r = next();
        field += r % 23 == 0 ? odd[(r >> 8) % odd.size()] : (r % 3 == 0 ? "\x82\xA0" : "a");
      }
      if (next() % 3 != 0) field += '\t';
      const size_t text = next() % 120;
      for (size_t k = 0; k < text; ++k) field += next() % 2 ? "\x88\x9F" : "b";
      field += "\x1F";
    }
    Settings.margin = static_cast<int16_t>(10 + next() % 111);
    Settings.useSpaces = static_cast<int16_t>(next() % 2);
    const int32_t column = static_cast<int32_t>(next() % 5);
    const int typed = static_cast<int>(next() % 2);
    const std::string line = "\"a\t" + field + "\t\",\"\"\n";
    // A field cut short may have a TAB behind its end that the look-ahead still finds.
    const bool cut = next() % 4 == 0;
    const uint64_t cutAt = next();

    Result results[2];
    for (int way = 0; way < 2; ++way) {
      Layout.plainRuns = way == 0;
      load_line(line);
      // Past a NUL too, which only a caller's length reaches.
      Cursor lineLength = static_cast<Cursor>(line.size());
      if (cut) lineLength = 1 + static_cast<Cursor>(cutAt % static_cast<uint64_t>(lineLength));
      results[way] = layout_loaded(lineLength, column, typed);
    }
    Layout.plainRuns = true;
    SCOPED_TRACE(testing::Message() << "round " << round << " margin " << Settings.margin
                                    << " column " << column << " typed " << typed);
    ASSERT_BYTES(results[1].text, results[0].text);
    ASSERT_EQ(results[1].pos, results[0].pos);
    ASSERT_BYTES(results[1].lineAfter, results[0].lineAfter);
  }
}

// The look-ahead for a further TAB stops at the first TAB, in-field line break, field end
// or NUL, wherever in a long field it stands.
TEST_F(TextLayout, ContinuationLooksAheadAsFarAsTheFieldGoes) {
  struct Stop {
    const char* what;
    std::string bytes;
    Cursor expected;  // the continuation indent written
  };
  const Stop stops[] = {
      {"TAB", "\t", 0},
      {"line break", "\x1F", 16},
      {"field end", "\",", 16},
      {"quote inside the field", "\"x", -1},
  };
  for (const Stop& stop : stops) {
    for (int at = 0; at < 70; ++at) {
      std::string line = "\"" + std::string(static_cast<size_t>(at), 'a') + stop.bytes +
                         std::string(40, 'b') + "\t\",\"\"\n";
      load_line(line);
      Cursor outIndex = -1;
      const Cursor written = indent_to_column(1, outIndex, 1, 0);
      // A quote that does not end the field lets the scan run on to the TAB behind it.
      const Cursor expected = stop.expected < 0 ? 0 : stop.expected;
      ASSERT_EQ(expected, written) << stop.what << " at " << at;
    }
  }
}
