// The export runs: which of /d and the exports wins, and every export of the examples and
// of a file with every tag read back by an independent parser.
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

class ExportRunTest : public EngineTest {};

// The program runs as a process of its own, so its choice is judged by the form of the output. One
// memo is enough, because each format writes it differently.
TEST_F(ExportRunTest, LastOfDataFormatAndTheExportsWins) {
  struct Case {
    std::vector<std::string> options;
    int16_t exportKind;
    int16_t dataFormat;
  };
  // The order within a case is what matters: "--ical" then "/d" gives the data format, "/D" then
  // "--json" gives JSON. "--VCard" and "/D" show that case is ignored.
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
      // The data format repeats the header line and puts the tag before the value; the plain text
      // below has the value alone. Both end the record with an empty line.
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

// Only the three address records make cards. The first name is split at its full-width space. An
// office without a name makes the number WORK, whereas the first card has both and stays HOME.
// With neither, the telephone number becomes the FN. 30 February is no birthday, so it goes to the
// NOTE as typed. The memo opens the NOTE without a tag, and fields with no property follow with
// theirs.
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

// What can't be used as a date is kept in the DESCRIPTION. TIM1 with 30 February gives way to
// ETDY; an end of 14:00 before a start of 15:00 makes no DTEND; 未定 gives no start, so that record
// is a journal entry. An alarm at 21:00 the evening before an all-day event is 180 minutes before
// its midnight. A to-do starting on the 25th but due on the 20th loses its DTSTART. PRTY 13 gives
// 7 and is noted as well, 09 gives none. Control bytes become U+FFFD, though TAB stays.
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

// These names have no space to split at, so the whole name is the family name, the given name is
// empty and no phonetic first name is written.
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

// The alarm of the all-day event is at 09:30, counted from midnight: 9 × 60 + 30 = 570 minutes,
// positive because it comes after the start. PRTY 00 and 02 become 1 and 5. Only the completion is
// in UTC; the times of the event float.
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

// The first line of a memo is its SUMMARY, and the DESCRIPTION repeats the whole memo, first line
// included. The third memo is a single line but too wide, so it is cut after 29 full-width
// characters, or 58 columns, and "…".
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

// Puts the long memo into an expected text. Only the first marker is replaced, 6 being its length,
// so a text may hold it once; a text without it comes back unchanged.
std::string with_long_text(std::string text) {
  const std::size_t at = text.find("@LONG@");
  if (at != std::string::npos) text.replace(at, 6, long_line());
  return text;
}

// Every export of the generated file, read back. Fixed clock and zone: the UTC time of a
// completion depends on the zone, DTSTAMP on the clock.
class ExportReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(python_has({"json", "vobject", "icalendar"}),
                         "/usr/bin/python3 with python3-vobject and python3-icalendar");
    // Written anew for every test, as gtest makes a new fixture object, with its own folder, for
    // each.
    dir.write("every.dat", every_tag_data());
  }

  // The parser's reading of lumarin's export of `data` (in the temporary folder).
  std::string export_and_read(const std::string& mode, const std::string& data,
                              const std::vector<std::string>& more = {}) {
    // Input, output and format come first, so the options in `more` are the last on the command
    // line.
    std::vector<std::string> args = {data, dir.file("out." + mode), "--" + mode};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options;
    // Tokyo is what turns a completion on 5 April into 15:00 UTC on the 4th in the expected texts;
    // another zone here would change them.
    options.env = {{"TZ", "Asia/Tokyo"}, {"SOURCE_DATE_EPOCH", "764553600"}};
    const RunResult run = run_lumarin_exe(args, options);
    EXPECT_EQ(0, run.status) << utf8(run.out);
    // Kept aside because the function returns the parser's reading; it holds for the last run
    // only, and a test must look at it before exporting again.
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
  // The long memo appears twice in the output, cut in the SUMMARY and whole in the DESCRIPTION;
  // the marker stands for the whole one.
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
  // The report is the same for every format: organizer.dat has 6 records though only 2 become
  // cards, and its three title lines aren't counted. memo.dat has no address, hence no card at
  // all.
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
    // This must come before the check of the report, which the call fills in.
    const std::string read = export_and_read(c.mode, data);
    EXPECT_UTF8(c.report, report) << c.data << " " << c.mode;
    if (c.read == nullptr) {
      // For an export that holds nothing the file itself is looked at, so that not even a line end
      // may be in it.
      EXPECT_BYTES("", dir.read(std::string("out.") + c.mode)) << c.data << " " << c.mode;
    } else {
      EXPECT_UTF8(c.read, read) << c.data << " " << c.mode;
    }
  }
}

// With an item file, every field whose tag a listed item begins, case-blind.
TEST_F(ExportReadBackTest, ItemFileSelectsByTagBeginning) {
  // "na" picks NAME and NAPR, "TEL" picks TEL1 and "mem1" picks MEM1, while the line with # picks
  // nothing. FAX1, ZIPC, ADR1 and the dates drop out.
  dir.write("sel.itm", crlf("na\nTEL\n# a comment\nmem1\n"));
  // The path follows /i in the same argument. The parser's reading is not used, because the raw
  // lines are compared below.
  export_and_read("json", source_dir() + "/examples/organizer.dat", {"/i" + dir.file("sel.itm")});
  // Choosing items changes only the fields: titles, record numbers and line numbers stay, and a
  // record is still a schedule or to-do although its date fields are left out.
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
  // Whole pieces are added until a megabyte is reached, so the division below has no remainder. A
  // piece has 9 bytes, which makes 116509 pieces and 1048581 bytes. Its quote is followed by a
  // backslash and not by a comma, so it doesn't end the field.
  std::string memo;
  while (memo.size() < 1024 * 1024) memo += piece;
  const std::size_t pieces = memo.size() / piece.size();
  std::string data = sjis(
      "\"i\",\"NAME\",\"TEL1\",\"ETDY\",\"TIM1\",\"TIM2\",\"ALRM\",\"LTDY\",\"FNDY\","
      "\"PRTY\",\"SCRT\",\"CHK1\",\"MEM1\"\n");
  // NAME makes this an address although there are tags of schedules and to-dos too. The four
  // fields left empty after TIM1 don't appear in the export.
  data += sjis("\"D\",\"見本\",\"1\",\"19940325\",\"199403251000\",,,,,\"01\",\"*\",\"1\",\"");
  // The memo is already Shift_JIS and is added as it is; passing it through sjis() would convert
  // it a second time.
  data += memo + "\"\n";
  data += sjis("\"D\",\"次\"\n");
  dir.write("big.dat", crlf(data));

  std::string shown;
  // What the reader prints for one piece: the quote and the backslash each get a backslash before
  // them, the 0x1F is a line break shown as \n, the organizer code EC 40 is ぁ, and the TAB is \t.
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
  // The manual page is read from the build folder, so it must have been built before this test
  // runs; the README comes from the sources.
  const std::string page = read_file(build_dir() + "/doc/lumarin.1");
  const std::string readme = read_file(source_dir() + "/README.md");
  EXPECT_NE(page.find(".SH EXPORTS"), std::string::npos);
  // The page writes each hyphen as \- for roff, and every backslash is doubled again for C++.
  EXPECT_NE(page.find(".BR \\-\\-json \", \" \\-\\-vcard \", \" \\-\\-ical"), std::string::npos);
  for (const std::string option : {"json", "vcard", "ical"}) {
    EXPECT_NE(readme.find("`--" + option + "`"), std::string::npos) << option;
  }
}

}  // namespace
