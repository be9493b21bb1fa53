// Content lines: folding at 75 octets and the escaping of TEXT values.
#include "export/content_line.h"

#include <cstdint>
#include <string>
#include <vector>

#include "charset/state.h"
#include "testutil.h"

namespace {

TEST(ContentLine, FoldsAt75OctetsNeverInsideACharacter) {
  const std::string a74(74, 'a');
  const std::string a75(75, 'a');
  struct Case {
    std::string line;
    std::string folded;
    const char* why;
  };
  const Case cases[] = {
      {a75, a75 + "\n", "75 octets fit"},
      {a75 + "b", a75 + "\n b\n", "the 76th octet begins a continuation"},
      {a74 + "あ", a74 + "\n あ\n", "a 3-octet character that would end at octet 77"},
      {std::string(73, 'a') + "あ", std::string(73, 'a') + "\n あ\n", "ends at 76"},
      {std::string(72, 'a') + "あ", std::string(72, 'a') + "あ\n", "ends at 75 exactly"},
      {a74 + "é" + "b", a74 + "\n éb\n", "a 2-octet character across the fold"},
      {a75 + std::string(74, 'b') + "c", a75 + "\n " + std::string(74, 'b') + "\n c\n",
       "continuations hold a blank and 74 octets"},
      {std::string(25, 'x') + std::string(25 * 3, 'y'),
       std::string(25, 'x') + std::string(50, 'y') + "\n " + std::string(25, 'y') + "\n",
       "a first line of 75 octets, the rest continued"},
  };
  for (const Case& c : cases) {
    std::string out;
    content_line_fold(c.line, out);
    EXPECT_BYTES(c.folded, out) << c.why;
  }
  // Thirty characters of three octets: every physical line ends on a character boundary.
  std::string kana;
  for (int i = 0; i < 30; ++i) kana += "か";
  std::string out;
  content_line_fold("SUMMARY:" + kana, out);
  EXPECT_BYTES("SUMMARY:" + std::string("かかかかかかかかかかかかかかかかかかかかかか") +
                   "\n かかかかかかかか\n",
               out);
}

// The fold copies whole lines' worth of octets at a time into a store that grows when
// text that is no UTF-8 folds more often: against the rule octet by octet, on long random
// lines of characters and stray continuation octets.
TEST(ContentLine, FoldAgreesWithTheRuleOnAnyOctets) {
  auto reference = [](const std::string& line) {
    std::string out;
    std::size_t at = 0;
    std::size_t room = 75;
    auto continuation = [&](std::size_t i) {
      return (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
    };
    while (line.size() - at > room) {
      std::size_t cut = at + room;
      while (cut > at && continuation(cut)) --cut;
      if (cut == at) cut = at + room;
      out += line.substr(at, cut - at) + "\n ";
      at = cut;
      room = 74;
    }
    return out + line.substr(at) + "\n";
  };
  const std::vector<std::string> pieces = {
      "a", "\xC3\xA9", "か", "\xF0\x9F\x98\x80", std::string(40, '\x80'), "\x80", "\xBF\xBF"};
  uint32_t seed = 75;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    const std::size_t length = next() % (round < 2000 ? 400 : 5000);
    while (line.size() < length) line += pieces[next() % (round % 3 == 0 ? pieces.size() : 4)];
    std::string out = "kept";
    content_line_fold(line, out);
    ASSERT_BYTES("kept" + reference(line), out) << round;
  }
}

TEST(ContentLine, EscapesTextValues) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"a,b;c\\d", "a\\,b\\;c\\\\d"},
      {"one\ntwo", "one\\ntwo"},
      {"tab\tstays", "tab\tstays"},
      {std::string("bell\x07") + "\x01" + "\x7F", "bell\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"見本", "見本"},
  };
  for (const Case& c : cases) {
    std::string line;
    content_append_text(line, c.text);
    EXPECT_BYTES(c.escaped, line) << c.text;
  }
}

// The escaper steps over plain text 16 bytes or a word at a time; byte by byte it must
// agree with the plain rules.
TEST(ContentLine, EscapingAgreesWithTheBytewiseRules) {
  int round = 0;
  for (const std::string& text : escaper_texts()) {
    std::string expected;
    for (unsigned char b : text) {
      if (b == '\\' || b == ';' || b == ',') {
        expected += '\\';
        expected += static_cast<char>(b);
      } else if (b == '\n') {
        expected += "\\n";
      } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
        expected += "\xEF\xBF\xBD";
      } else {
        expected += static_cast<char>(b);
      }
    }
    for (const bool vectors : {true, false}) {
      Charset.wordScanVectors = vectors;
      std::string line = "kept";
      content_append_text(line, text);
      ASSERT_EQ("kept" + expected, line) << round << vectors;
    }
    Charset.wordScanVectors = true;
    std::string plain = "kept";
    content_append_text_plain(plain, text);
    ASSERT_EQ("kept" + expected, plain) << round++;
  }
}

// A whole property escapes into one store and folds from it: on long random values, the
// same bytes as the plain escaper and the fold one after the other.
TEST(ContentLine, TextLineAgreesWithEscapeThenFold) {
  const std::vector<std::string> pieces = {"a",
                                           "か",
                                           "ｱ",
                                           ",",
                                           "\\",
                                           ";",
                                           "\n",
                                           "\t",
                                           "\x01",
                                           "\x7F",
                                           "\xC3\xA9",
                                           "\x80",
                                           std::string(20, 'z')};
  uint32_t seed = 5545;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string value;
    const std::size_t length = next() % 600;
    while (value.size() < length) value += pieces[next() % pieces.size()];
    std::string line;
    content_line_start(line, "DESCRIPTION");
    content_append_text_plain(line, value);
    std::string expected = "kept";
    content_line_fold(line, expected);
    std::string out = "kept";
    content_text_line("DESCRIPTION", value, out);
    ASSERT_BYTES(expected, out) << round;
  }
}

}  // namespace
