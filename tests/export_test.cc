// The exports: their building blocks against tables of cases, and every export of the
// examples and of a file with every tag read back by an independent parser.
#include <cstdlib>
#include <string>
#include <vector>

#include "charset/word_scan.h"
#include "export/content_line.h"
#include "export/field_text.h"
#include "export/json.h"
#include "export/record.h"
#include "export/uid.h"
#include "export_fixture.h"
#include "record/convert.h"
#include "record/settings.h"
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
      {std::string(25, 'x') + std::string(25 * 3, 'y'), "", "filled in below"},
  };
  for (const Case& c : cases) {
    if (c.folded.empty()) continue;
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

TEST(JsonWriter, EscapesStrings) {
  std::string out;
  json_append_string(std::string("q\"b\\n\nt\t") + "\x01\x1F\x7F" + "見", out);
  EXPECT_BYTES("\"q\\\"b\\\\n\\nt\\t\\u0001\\u001f\\u007f見\"", out);
}

// The escapers step over plain text 16 bytes or a word at a time; byte by byte they must agree with
// the plain rules, on random text rich in the bytes that matter and around word edges.
TEST(ContentLine, WordScanAgreesWithTheBytewiseRules) {
  const unsigned char alphabet[] = {'a',  '"',  '\\', ';',  ',',  '\n', '\t', 0x01,
                                    0x1F, 0x7F, 0x20, 0x80, 0xE3, 0x81, 0x82, 0xBF};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = next() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly one kind of byte, so that whole plain words occur.
      text.push_back(static_cast<char>(next() % 4 == 0 ? alphabet[next() % sizeof alphabet]
                                                       : (next() % 2 ? 'x' : 0xE3)));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t plain = 0;
    while (plain < text.size() && bytes[plain] >= 0x20 && bytes[plain] != 0x7F &&
           bytes[plain] != '\\' && bytes[plain] != ';' && bytes[plain] != ',') {
      ++plain;
    }
    for (const bool vectors : {true, false}) {
      WordScanVectors = vectors;
      ASSERT_EQ(plain, plain_prefix(bytes, text.size(), '\\', ';', ',')) << round << vectors;
    }
    WordScanVectors = true;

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
    std::string line;
    content_append_text(line, text);
    ASSERT_EQ(expected, line) << round;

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
    ASSERT_EQ(json, out) << round;
  }
}

TEST(ExportDates, OnlyRealDatesAndTimesOfTheRightLength) {
  struct Case {
    const char* value;
    bool withTime;
    ValueKind kind;
  };
  const Case cases[] = {
      {"19940325", false, kValueDate},
      {"20000229", false, kValueDate},  // a leap day
      {"19000229", false, kValueText},  // no leap day in 1900
      {"19940230", false, kValueText},
      {"19941301", false, kValueText},
      {"00000101", false, kValueText},      // there was no year 0
      {"199403251000", false, kValueText},  // a date tag takes no time
      {"199403251000", true, kValueDateTime},
      {"19940325", true, kValueDate},  // TIM1 of 8 digits is a date
      {"199403252400", true, kValueText},
      {"199403251060", true, kValueText},
      {"1994032510", true, kValueText},
      {"1994-03-25", false, kValueText},
      {"", false, kValueText},
      {"１９９４０３２５", false, kValueText},  // full-width digits are text
  };
  for (const Case& c : cases) {
    const std::string value = sjis(c.value);
    CivilTime when;
    EXPECT_EQ(c.kind, parse_date_time(reinterpret_cast<const unsigned char*>(value.data()),
                                      value.size(), c.withTime, when))
        << c.value;
  }
}

// UIDs must not change between versions, or a re-import duplicates every record: the
// hash against published MurmurHash3 x64 128 answers, with tails of every length class.
TEST(ExportUid, HashGivesTheKnownAnswers) {
  std::string counting;
  for (int i = 0; i < 40; ++i) counting.push_back(static_cast<char>(i));
  const struct {
    std::string bytes;
    uint64_t h1;
    uint64_t h2;
  } cases[] = {
      {"", 0, 0},
      {"hello", 0xcbd8a7b341bd9b02ULL, 0x5b1e906a48ae1d19ULL},
      {"The quick brown fox jumps over the lazy dog", 0xe34bbc7bbc071b6cULL, 0x7a433ca9c49a9347ULL},
      {counting, 0xc3a054d8418c8064ULL, 0xa001ca30974c12adULL},
  };
  for (const auto& c : cases) {
    uint64_t h[2];
    hash128(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), 0, h);
    EXPECT_EQ(c.h1, h[0]) << c.bytes.size();
    EXPECT_EQ(c.h2, h[1]) << c.bytes.size();
  }
}

TEST(ExportUid, StableVersion8AndDistinctForIdenticalLines) {
  const std::string line = sjis("\"D\",\"同じ行\"");
  uint64_t h[2];
  hash128(reinterpret_cast<const unsigned char*>(line.data()), line.size(), 0, h);
  char first[37];
  char again[37];
  char second[37];
  make_uid(h, 0, first);
  make_uid(h, 0, again);
  make_uid(h, 1, second);
  EXPECT_STREQ(first, again);
  EXPECT_STRNE(first, second);
  for (const char* uid : {first, second}) {
    ASSERT_EQ(36u, std::string(uid).size());
    EXPECT_EQ('8', uid[14]) << uid;                                          // version
    EXPECT_NE(std::string("89ab").find(uid[19]), std::string::npos) << uid;  // variant
  }
  // One byte more changes it.
  const std::string other = line + " ";
  uint64_t g[2];
  hash128(reinterpret_cast<const unsigned char*>(other.data()), other.size(), 0, g);
  char changed[37];
  make_uid(g, 0, changed);
  EXPECT_STRNE(first, changed);
}

// Field texts converted in one pass (pairs through the composed table, ASCII many bytes
// at a time) equal the byte-by-byte rules with the conversion in place, for random
// records rich in organizer codes, broken pairs, control bytes, quotes and commas.
TEST(ExportWordScan, AgreesWithTheBytewiseRules) {
  reset_engine();
  setenv("SOURCE_DATE_EPOCH", "0", 1);  // both runs of a round stamp alike
  const std::vector<std::string> pieces = {sjis("見本"),
                                           sjis("かな"),
                                           "abcdefgh",
                                           "12345678",
                                           ",",
                                           "\"",
                                           "\"\",",
                                           ";",
                                           "\\",
                                           "\x1F",
                                           "\x0C",
                                           "\x1E",
                                           "\t",
                                           "\x01",
                                           "\x7F",
                                           bytes({0xEC, 0x40}),
                                           bytes({0x84, 0xDF}),
                                           bytes({0xEB, 0x5B}),
                                           bytes({0xEC, 0xAA}),
                                           bytes({0x82}),
                                           bytes({0x82, 0x22}),
                                           bytes({0xFC, 0xFC}),
                                           bytes({0xA1, 0xDE}),
                                           bytes({0x98, 0x73}),
                                           bytes({0xFC, 0xAE}),
                                           bytes({0x80}),
                                           bytes({0xFD}),
                                           bytes({0xB6}),
                                           "abcdefghijklmnopqrstuvwxyz 0123456789",
                                           sjis("漢字の多い長めの文章です。"),
                                           "MEM1:"};
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    // Addresses for vCard, to-dos for iCalendar; JSON Lines takes both.
    std::string data = round % 2 == 0 ? "\"i\",\"NAME\",\"TEL1\",\"ETDY\",\"MEM1\"\n"
                                      : "\"i\",\"MEM1\",\"LTDY\",\"ETDY\",\"SCRT\"\n";
    for (int record = 0; record < 5; ++record) {
      std::string line = "\"D\"";
      for (int field = 0; field < 5; ++field) {
        line += next() % 5 == 0 ? "," : ",\"";
        const std::size_t count = next() % 12;
        for (std::size_t i = 0; i < count; ++i) line += pieces[next() % pieces.size()];
        if (next() % 6 != 0) line += '"';
      }
      data += line + "\n";
    }
    data = crlf(data);
    for (const int16_t kind : {kExportJson, kExportIcal, kExportVcard}) {
      Settings.exportKind = kind;
      std::string fast;
      std::string plain;
      ExportWordScan = true;
      convert_memory(nullptr, data, fast);
      ExportWordScan = false;
      convert_memory(nullptr, data, plain);
      ExportWordScan = true;
      ASSERT_EQ(plain, fast) << "round " << round << " export " << kind;
    }
  }
  unsetenv("SOURCE_DATE_EPOCH");
  reset_engine();
}

class ExportRunTest : public EngineTest {};

TEST_F(ExportRunTest, LastOfDataFormatAndTheExportsWins) {
  struct Case {
    std::vector<std::string> options;
    int16_t exportKind;
    int16_t dataFormat;
  };
  const Case cases[] = {
      {{"--json"}, kExportJson, 0},
      {{"--VCard"}, kExportVcard, 0},
      {{"--ical", "/d"}, kExportNone, 1},
      {{"/D", "--json"}, kExportJson, 0},
      {{"--json", "--ical"}, kExportIcal, 0},
      {{"/x"}, kExportNone, 0},  // ignored, as unknown short options are
  };
  TempDir dir;
  dir.write("a.dat", crlf(sjis("\"i\",\"MEM1\"\n\"D\",\"x\"\n")));
  for (const Case& c : cases) {
    std::vector<std::string> args = {dir.file("a.dat"), dir.file("a.out")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(0, run_lumarin_exe(args).status);
    const std::string out = dir.read("a.out");
    if (c.exportKind == kExportJson) {
      EXPECT_BYTES("{\"kind\":\"memo\",\"record\":1,\"line\":2,\"fields\":{\"MEM1\":\"x\"}}\n",
                   out);
    } else if (c.exportKind == kExportIcal) {
      EXPECT_NE(out.find("BEGIN:VCALENDAR\r\n"), std::string::npos);
    } else if (c.exportKind == kExportVcard) {
      EXPECT_BYTES("", out);  // a memo is no card
    } else if (c.dataFormat) {
      EXPECT_BYTES(crlf("\"i\",\"MEM1\"\nMEM1:x\n\n"), out);
    } else {
      EXPECT_BYTES(crlf("x\n\n"), out);
    }
  }
}

}  // namespace

namespace {

// What the parsers read from the exports of every_tag_data(); @LONG@ stands for the long
// memo.
constexpr char kJsonRead[] = R"(memo record=1 line=1
  #1 "前置きの行"
title line=2 "住所録"
address record=2 line=4
  NAME "見本　花子"
  NAPR "みほん　はなこ"
  OFCE "見本商事"
  SCTN "営業部"
  OFPR "みほんしょうじ"
  PSTN "課長"
  TEL1 "03-0000-0001"
  FAX1 "03-0000-0002"
  ZIPC "150-0001"
  ADR1 "東京都見本区1-2-3"
  BRTH "1965-04-12"
  CHK1 "1"
  SCRT "*"
  MEM1 "一行目\n二行目; 記号, \\ 終わり"
  XTRA "自由"
  tel1#2 "090-0000-0000"
  #17 "余り"
address record=3 line=5
  NAPR ""
  OFCE "見本商事"
  TEL1 "03-1111-1111"
  BRTH "19650230"
  CHK1 ""
address record=4 line=6
  NAME ""
  TEL1 "12345678"
title line=7 "予定"
schedule record=5 line=9
  ETDY "1994-03-25"
  TIM1 "1994-03-25T10:00"
  TIM2 "1994-03-25T11:30"
  ALRM "1994-03-25T09:50"
  MEM1 "打ち合わせ\n会議室"
  TEL1 "19940325"
schedule record=6 line=10
  ETDY "1994-04-01"
  TIM1 "1994-04-01"
  TIM2 "1994-04-01T12:00"
  ALRM "1994-03-31T21:00"
  MEM1 "歯医者"
schedule record=7 line=11
  ETDY "1994-03-02"
  TIM1 "199402301000"
  MEM1 "休み"
schedule record=8 line=12
  ETDY "1994-03-10"
  TIM1 "1994-03-12T15:00"
  TIM2 "1994-03-12T14:00"
  ALRM ""
  MEM1 "逆さま"
schedule record=9 line=13
  ETDY "未定"
  TIM1 ""
  MEM1 "いつか"
title line=14 "ToDo"
to-do record=10 line=16
  LTDY "1994-04-10"
  ETDY "1994-04-01"
  FNDY "1994-04-05"
  PRTY "00"
  CHK1 "1"
  SCRT "*"
  MEM1 "見積書を送る"
to-do record=11 line=17
  LTDY "1994-04-20"
  ETDY "1994-04-25"
  FNDY "済"
  PRTY "13"
  CHK1 ""
  SCRT ""
  MEM1 "買い物\n牛乳"
to-do record=12 line=18
  LTDY ""
  ETDY ""
  FNDY ""
  PRTY "09"
  CHK1 ""
  SCRT "秘"
  MEM1 "電話"
to-do record=13 line=19
  PRTY "01"
  MEM1 "手紙"
memo record=14 line=21
  MEM1 "メモ\tタブ改ページ\u0007鐘"
memo record=15 line=22
  MEM1 "ぁ人Fx〓と\u0001"
memo record=16 line=23
  MEM1 "@LONG@"
memo record=17 line=24
  MEM1 "同じ行"
memo record=18 line=25
  MEM1 "同じ行"
)";

constexpr char kVcardRead[] = R"(VCARD
  FN "見本　花子"
  N family="見本" given="花子"
  SORT-STRING "みほん　はなこ"
  X-PHONETIC-LAST-NAME "みほん"
  X-PHONETIC-FIRST-NAME "はなこ"
  ORG "見本商事" / "営業部"
  X-PHONETIC-ORG "みほんしょうじ"
  TITLE "課長"
  TEL[TYPE=HOME,VOICE] "03-0000-0001"
  TEL[TYPE=CELL] "090-0000-0000"
  TEL[TYPE=FAX] "03-0000-0002"
  ADR street="見本区1-2-3" region="東京都" code="150-0001"
  BDAY "1965-04-12"
  NOTE "一行目\n二行目; 記号, \\ 終わり\nXTRA: 自由\n#17: 余り"
  CATEGORIES "暑1"
  CLASS "PRIVATE"
VCARD
  FN "見本商事"
  N family="" given=""
  ORG "見本商事"
  TEL[TYPE=WORK,VOICE] "03-1111-1111"
  NOTE "BRTH: 19650230"
VCARD
  FN "12345678"
  N family="" given=""
  TEL[TYPE=HOME,VOICE] "12345678"
)";

constexpr char kIcalRead[] = R"(VJOURNAL
  DESCRIPTION "#1: 前置きの行"
  SUMMARY "メモ"
VEVENT
  SUMMARY "打ち合わせ"
  DTSTART date-time 1994-03-25 10:00:00 floating
  DTEND date-time 1994-03-25 11:30:00 floating
  DESCRIPTION "打ち合わせ\n会議室\nTEL1: 19940325"
  VALARM
    ACTION "DISPLAY"
    DESCRIPTION "打ち合わせ"
    TRIGGER duration -10 min
VEVENT
  SUMMARY "歯医者"
  DTSTART date 1994-04-01
  DESCRIPTION "TIM2: 1994-04-01T12:00"
  VALARM
    ACTION "DISPLAY"
    DESCRIPTION "歯医者"
    TRIGGER duration -180 min
VEVENT
  SUMMARY "休み"
  DTSTART date 1994-03-02
  DESCRIPTION "TIM1: 199402301000"
VEVENT
  SUMMARY "逆さま"
  DTSTART date-time 1994-03-12 15:00:00 floating
  DESCRIPTION "ETDY: 1994-03-10\nTIM2: 1994-03-12T14:00"
VJOURNAL
  DESCRIPTION "ETDY: 未定"
  SUMMARY "いつか"
VTODO
  CATEGORIES "暑1"
  CLASS "PRIVATE"
  COMPLETED date-time 1994-04-04 15:00:00 UTC
  DTSTART date 1994-04-01
  DUE date 1994-04-10
  PRIORITY "1"
  STATUS "COMPLETED"
  SUMMARY "見積書を送る"
VTODO
  DESCRIPTION "買い物\n牛乳\nETDY: 1994-04-25\nFNDY: 済\nPRTY: 13"
  DUE date 1994-04-20
  PRIORITY "7"
  SUMMARY "買い物"
VTODO
  DESCRIPTION "PRTY: 09\nSCRT: 秘"
  SUMMARY "電話"
VTODO
  PRIORITY "3"
  SUMMARY "手紙"
VJOURNAL
  SUMMARY "メモ\tタブ改ページ�鐘"
VJOURNAL
  SUMMARY "ぁ人Fx〓と�"
VJOURNAL
  DESCRIPTION "@LONG@"
  SUMMARY "長い行を折り返す長い行を折り返す長い行を折り返す長い行を折…"
VJOURNAL
  SUMMARY "同じ行"
VJOURNAL
  SUMMARY "同じ行"
)";

// ... and of the examples.
constexpr char kOrganizerJson[] = R"(title line=1 "住所録"
address record=1 line=3
  NAME "見本花子"
  NAPR "みほんはなこ"
  TEL1 "03-0000-0001"
  FAX1 "03-0000-0002"
  ZIPC "150-0001"
  ADR1 "東京都見本区1-2-3"
  MEM1 "会議は月曜"
address record=2 line=4
  NAME "見本一郎"
  TEL1 "06-0000-0003"
  ZIPC "530-0001"
  ADR1 "大阪府見本市4-5-6"
title line=5 "予定"
schedule record=3 line=7
  ETDY "1994-03-25"
  TIM1 "1994-03-25T10:00"
  TIM2 "1994-03-25T11:30"
  ALRM "1994-03-25T09:50"
  MEM1 "打ち合わせ"
schedule record=4 line=8
  ETDY "1994-04-01"
  TIM1 "1994-04-01"
  TIM2 ""
  ALRM "1994-04-01T09:30"
  MEM1 "歯医者"
title line=9 "ToDo"
to-do record=5 line=11
  LTDY "1994-04-10"
  ETDY "1994-04-01"
  FNDY "1994-04-05"
  PRTY "00"
  CHK1 "1"
  SCRT "*"
  MEM1 "見積書を送る"
to-do record=6 line=12
  LTDY "1994-04-20"
  ETDY "1994-04-15"
  FNDY ""
  PRTY "02"
  CHK1 ""
  SCRT ""
  MEM1 "買い物\n牛乳"
)";

constexpr char kOrganizerVcard[] = R"(VCARD
  FN "見本花子"
  N family="見本花子" given=""
  SORT-STRING "みほんはなこ"
  X-PHONETIC-LAST-NAME "みほんはなこ"
  TEL[TYPE=HOME,VOICE] "03-0000-0001"
  TEL[TYPE=FAX] "03-0000-0002"
  ADR street="見本区1-2-3" region="東京都" code="150-0001"
  NOTE "会議は月曜"
VCARD
  FN "見本一郎"
  N family="見本一郎" given=""
  TEL[TYPE=HOME,VOICE] "06-0000-0003"
  ADR street="見本市4-5-6" region="大阪府" code="530-0001"
)";

constexpr char kOrganizerIcal[] = R"(VEVENT
  SUMMARY "打ち合わせ"
  DTSTART date-time 1994-03-25 10:00:00 floating
  DTEND date-time 1994-03-25 11:30:00 floating
  VALARM
    ACTION "DISPLAY"
    DESCRIPTION "打ち合わせ"
    TRIGGER duration -10 min
VEVENT
  SUMMARY "歯医者"
  DTSTART date 1994-04-01
  VALARM
    ACTION "DISPLAY"
    DESCRIPTION "歯医者"
    TRIGGER duration 570 min
VTODO
  CATEGORIES "暑1"
  CLASS "PRIVATE"
  COMPLETED date-time 1994-04-04 15:00:00 UTC
  DTSTART date 1994-04-01
  DUE date 1994-04-10
  PRIORITY "1"
  STATUS "COMPLETED"
  SUMMARY "見積書を送る"
VTODO
  DESCRIPTION "買い物\n牛乳"
  DTSTART date 1994-04-15
  DUE date 1994-04-20
  PRIORITY "5"
  SUMMARY "買い物"
)";

constexpr char kMemoJson[] = R"(memo record=1 line=2
  MEM1 "買い物リスト\n牛乳、卵、食パン\n台所用洗剤（詰め替え）"
memo record=2 line=3
  MEM1 "会議メモ\n日時\t12月21日 10:00～11:30\n場所\t本社3階 第2会議室\n議題\t来年度の予算案について、各部署からの要望を金曜日までにまとめて提出すること。"
memo record=3 line=4
  MEM1 "電子手帳に書きためたメモを、パソコンで読めるテキストファイルに変換します。一行が余白を超えると、句読点が行頭に来ないように折り返されます。"
memo record=4 line=5
  MEM1 "Tel\t03-0000-0000\nFax\t03-0000-0001\n受付は平日の9時から17時まで。"
memo record=5 line=6
  MEM1 "おしらせ\n(月)ｶﾞｽ点検 ※時々\nFx 03-0000-0000"
)";

constexpr char kMemoIcal[] = R"(VJOURNAL
  DESCRIPTION "買い物リスト\n牛乳、卵、食パン\n台所用洗剤（詰め替え）"
  SUMMARY "買い物リスト"
VJOURNAL
  DESCRIPTION "会議メモ\n日時\t12月21日 10:00～11:30\n場所\t本社3階 第2会議室\n議題\t来年度の予算案について、各部署からの要望を金曜日までにまとめて提出すること。"
  SUMMARY "会議メモ"
VJOURNAL
  DESCRIPTION "電子手帳に書きためたメモを、パソコンで読めるテキストファイルに変換します。一行が余白を超えると、句読点が行頭に来ないように折り返されます。"
  SUMMARY "電子手帳に書きためたメモを、パソコンで読めるテキストファイ…"
VJOURNAL
  DESCRIPTION "Tel\t03-0000-0000\nFax\t03-0000-0001\n受付は平日の9時から17時まで。"
  SUMMARY "Tel\t03-0000-0000"
VJOURNAL
  DESCRIPTION "おしらせ\n(月)ｶﾞｽ点検 ※時々\nFx 03-0000-0000"
  SUMMARY "おしらせ"
)";

std::string with_long_text(std::string text) {
  std::string longText;
  for (int i = 0; i < 30; ++i) longText += "長い行を折り返す";
  const std::size_t at = text.find("@LONG@");
  if (at != std::string::npos) text.replace(at, 6, longText);
  return text;
}

// Every export of the generated file, read back. Fixed clock and zone: the UTC time of a
// completion depends on the zone, DTSTAMP on the clock.
class ExportReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(python_has({"json", "vobject", "icalendar"}),
                         "/usr/bin/python3 with python3-vobject and python3-icalendar");
    dir.write("every.dat", every_tag_data());
  }

  // The parser's reading of lumarin's export of `data` (in the temporary folder).
  std::string export_and_read(const std::string& mode, const std::string& data,
                              const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {data, dir.file("out." + mode), "--" + mode};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options;
    options.env = {{"TZ", "Asia/Tokyo"}, {"SOURCE_DATE_EPOCH", "764553600"}};
    const RunResult run = run_lumarin_exe(args, options);
    EXPECT_EQ(0, run.status) << utf8(run.out);
    report = utf8(run.out);
    const RunResult read = read_back(mode, dir.file("out." + mode));
    EXPECT_EQ(0, read.status) << read.out << read.err;
    return read.out;
  }

  TempDir dir;
  std::string report;  // what the last run printed, in UTF-8
};

// Every field in the header's order, dates in ISO form, control bytes escaped, a tag
// named twice keyed "#2", a field beyond the header by its number.
TEST_F(ExportReadBackTest, JsonLines) {
  EXPECT_UTF8(with_long_text(kJsonRead), export_and_read("json", dir.file("every.dat")));
}

// Address records only; every field in a property or in the NOTE; FN never empty.
TEST_F(ExportReadBackTest, VCard) {
  EXPECT_UTF8(kVcardRead, export_and_read("vcard", dir.file("every.dat")));
}

// Schedules, to-dos and memos; floating times, all-day dates, alarms by their distance
// from the start, completion in UTC (Tokyo is 9 hours ahead).
TEST_F(ExportReadBackTest, ICalendar) {
  EXPECT_UTF8(with_long_text(kIcalRead), export_and_read("ical", dir.file("every.dat")));
}

// The examples: the report counts every record read, whatever the export holds; an
// export that holds none writes an empty file.
TEST_F(ExportReadBackTest, Examples) {
  struct Case {
    const char* data;
    const char* mode;
    const char* read;  // nullptr: the file is empty
    const char* report;
  };
  const Case cases[] = {
      {"organizer.dat", "json", kOrganizerJson, "6件のデータを処理しました\n"},
      {"organizer.dat", "vcard", kOrganizerVcard, "6件のデータを処理しました\n"},
      {"organizer.dat", "ical", kOrganizerIcal, "6件のデータを処理しました\n"},
      {"memo.dat", "json", kMemoJson, "5件のデータを処理しました\n"},
      {"memo.dat", "vcard", nullptr, "5件のデータを処理しました\n"},
      {"memo.dat", "ical", kMemoIcal, "5件のデータを処理しました\n"},
  };
  for (const Case& c : cases) {
    const std::string data = source_dir() + "/examples/" + c.data;
    const std::string read = export_and_read(c.mode, data);
    EXPECT_UTF8(c.report, report) << c.data << " " << c.mode;
    if (c.read == nullptr) {
      EXPECT_BYTES("", dir.read(std::string("out.") + c.mode)) << c.data << " " << c.mode;
    } else {
      EXPECT_UTF8(c.read, read) << c.data << " " << c.mode;
    }
  }
}

// With an item file, every field whose tag a listed item begins, case-blind.
TEST_F(ExportReadBackTest, ItemFileSelectsByTagBeginning) {
  dir.write("sel.itm", crlf("na\nTEL\n# a comment\nmem1\n"));
  export_and_read("json", source_dir() + "/examples/organizer.dat", {"/i" + dir.file("sel.itm")});
  EXPECT_UTF8(
      "{\"title\":\"住所録\",\"line\":1}\n"
      "{\"kind\":\"address\",\"record\":1,\"line\":3,\"fields\":{\"NAME\":\"見本花子\","
      "\"NAPR\":\"みほんはなこ\",\"TEL1\":\"03-0000-0001\",\"MEM1\":\"会議は月曜\"}}\n"
      "{\"kind\":\"address\",\"record\":2,\"line\":4,\"fields\":{\"NAME\":\"見本一郎\","
      "\"TEL1\":\"06-0000-0003\"}}\n"
      "{\"title\":\"予定\",\"line\":5}\n"
      "{\"kind\":\"schedule\",\"record\":3,\"line\":7,\"fields\":{\"MEM1\":\"打ち合わせ\"}}\n"
      "{\"kind\":\"schedule\",\"record\":4,\"line\":8,\"fields\":{\"MEM1\":\"歯医者\"}}\n"
      "{\"title\":\"ToDo\",\"line\":9}\n"
      "{\"kind\":\"to-do\",\"record\":5,\"line\":11,\"fields\":{\"MEM1\":\"見積書を送る\"}}\n"
      "{\"kind\":\"to-do\",\"record\":6,\"line\":12,\"fields\":{\"MEM1\":\"買い物\\n牛乳\"}}\n",
      dir.read("out.json"));
}

// A record with every tag and a memo of a megabyte stays one valid line.
TEST_F(ExportReadBackTest, MegabyteMemoStaysOneLine) {
  // Kana, a quote, a backslash, a line break, an organizer code and a TAB, over and over.
  const std::string piece = sjis("あa\"\\\x1F") + bytes({0xEC, 0x40}) + "\t";
  std::string memo;
  while (memo.size() < 1024 * 1024) memo += piece;
  const std::size_t pieces = memo.size() / piece.size();
  std::string data = sjis(
      "\"i\",\"NAME\",\"TEL1\",\"ETDY\",\"TIM1\",\"TIM2\",\"ALRM\",\"LTDY\",\"FNDY\","
      "\"PRTY\",\"SCRT\",\"CHK1\",\"MEM1\"\n");
  data += sjis("\"D\",\"見本\",\"1\",\"19940325\",\"199403251000\",,,,,\"01\",\"*\",\"1\",\"");
  data += memo + "\"\n";
  data += sjis("\"D\",\"次\"\n");
  dir.write("big.dat", crlf(data));

  std::string shown;
  for (std::size_t i = 0; i < pieces; ++i) shown += "あa\\\"\\\\\\nぁ\\t";
  EXPECT_UTF8(
      "address record=1 line=2\n"
      "  NAME \"見本\"\n  TEL1 \"1\"\n  ETDY \"1994-03-25\"\n  TIM1 \"1994-03-25T10:00\"\n"
      "  PRTY \"01\"\n  SCRT \"*\"\n  CHK1 \"1\"\n  MEM1 \"" +
          shown +
          "\"\n"
          "address record=2 line=3\n  NAME \"次\"\n",
      export_and_read("json", dir.file("big.dat")));
}

// The manual page and the README name the exports.
TEST(ExportDocs, ManualPageAndReadmeNameTheExports) {
  const std::string page = read_file(source_dir() + "/doc/lumarin.1");
  const std::string readme = read_file(source_dir() + "/README.md");
  EXPECT_NE(page.find(".SH EXPORTS"), std::string::npos);
  EXPECT_NE(page.find(".BR \\-\\-json \", \" \\-\\-vcard \", \" \\-\\-ical"), std::string::npos);
  for (const std::string option : {"json", "vcard", "ical"}) {
    EXPECT_NE(readme.find("`--" + option + "`"), std::string::npos) << option;
  }
}

}  // namespace
