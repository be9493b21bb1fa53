// The points of the mapping that apps rely on, value by value as independent parsers
// read them: telephone types, tag families, the prefecture and postal code, checks and
// the secret mark, titles, entries of several days, UTC times from a zone, user-defined
// characters, and JSON keys that never come twice.
#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "testutil.h"

namespace {

// The text is put together in UTF-8 and converted once at the end. Each "i" line names the tags of
// the "D" lines after it, until the next "i" line changes them, so a new data line must go under
// the header it belongs to.
std::string mapping_data() {
  std::string d;
  // EMAL1 and MAIL2 are both expected as EMAIL, while TELX is no telephone number and goes to the
  // NOTE with its tag before it.
  d += "\"i\",\"NAME\",\"OFCE\",\"TEL1\",\"TEL2\",\"TEL3\",\"FAX1\",\"FAX2\",\"EMAL1\","
       "\"MAIL2\",\"URL1\",\"ZIPC\",\"ADR1\",\"ZIP2\",\"ADR2\",\"CHK1\",\"CHK2\",\"CHK3\","
       "\"CHK4\",\"SCRT\",\"TELX\"\n";
  // CHK2 is empty and gives no category, so the four checks come out as three: 暑1, 中1 and 歳2.
  d += "\"D\",\"見本 太郎\",\"\",\"090 1234 5678\",\"03-0000-0001\",\"０８０\",\"03-0000-0002\","
       "\"03-0000-0003\",\"taro@example.com\",\"t2@example.org\",\"https://example.com/\","
       "\"1500001\",\"東京都見本区1-2-3\",\"5300001\",\"大阪府見本市4\",\"1\",\"\",\"1\",\"2\","
       "\"*\",\"内線12\"\n";
  // An office's card: its numbers are work numbers. "京都市" begins with no prefecture.
  d += "\"D\",\"\",\"見本商事\",\"06-0000-0000\",\"070-1111-1111\",,,,,,,\"150-0001\","
       "\"京都市見本町\",\"12345\",\"北海道札幌市\",,,,,\"*秘\"\n";
  // Columns of the events: a start in TIM1 goes before the day in ETDY, which serves alone in the
  // last three lines.
  d += "\"i\",\"ETDY\",\"TIM1\",\"TIM2\",\"MEM1\",\"CHK1\",\"SCRT\"\n";
  d += "\"D\",\"19940410\",\"19940410\",\"19940412\",\"旅行\",,\n";  // three days
  d += "\"D\",\"19940415\",\"19940415\",\"19940415\",\"一日\",,\n";  // one day
  d += "\"D\",\"19940501\",\"199405011400\",,\"\",\"1\",\"*\"\n";    // no memo text
  d += "\"D\",\"19940502\",,,\"" + long_line() + "\",,\n";           // a long title
  d += "\"D\",\"19940503\",,,\"" + std::string(60, 'x') + "\",,\n";  // exactly 60
  d += "\"D\",\"19940504\",,,\"" + std::string(61, 'y') + "\",,\n";  // one more
  d += "\"i\",\"LTDY\",\"PRTY\",\"MEM1\"\n";
  d += "\"D\",\"19940410\",\"01\",\"\"\n";
  d += "\"D\",\"\",\"01\",\"\"\n";
  // Three of these tags are one tag but for case, and the third column already has the name that a
  // repeated MEM1 would be given.
  d += "\"i\",\"MEM1\",\"MEM1\",\"MEM1#2\",\"mem1\"\n";
  d += "\"D\",\"一\",\"二\",\"三\",\"四\"\n";
  return crlf(sjis(d));
}

class ExportMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test of the fixture, so this need holds also for the tests that look
    // only at the raw bytes or the exit status.
    SKIP_OR_FAIL_WITHOUT(python_has({"json", "vobject", "icalendar"}),
                         "/usr/bin/python3 with python3-vobject and python3-icalendar");
    dir.write("map.dat", mapping_data());
  }

  // Runs the program on map.dat with "--" and the mode, then returns what the independent parser
  // read from the file. The checks are EXPECT ones because gtest's ASSERT macros can't be used in
  // a function that returns a value; after a failure the text is still returned and compared.
  std::string export_and_read(const std::string& mode, const std::vector<std::string>& more = {},
                              const std::string& zone = "Asia/Tokyo") {
    std::vector<std::string> args = {dir.file("map.dat"), dir.file("out." + mode), "--" + mode};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options;
    // Zone and clock are fixed so that the output doesn't change with the machine or the day. The
    // epoch counts seconds from 1970 and falls on 1994-03-25 00:00 UTC.
    options.env = {{"TZ", zone}, {"SOURCE_DATE_EPOCH", "764553600"}};
    const RunResult run = run_lumarin_exe(args, options);
    EXPECT_EQ(0, run.status) << utf8(run.out);
    const RunResult read = read_back(mode, dir.file("out." + mode));
    EXPECT_EQ(0, read.status) << read.out << read.err;
    return read.out;
  }

  TempDir dir;
};

TEST_F(ExportMappingTest, CardsTypeTheirNumbersAndAddresses) {
  // The first name is split at its space, and ０８０ alone doesn't count as a mobile number. The
  // second card has an office but no name, so the office is the FN and 06-0000-0000 is WORK, yet
  // 070 stays CELL. A postal code of seven digits gets its hyphen, while 12345 is kept as typed.
  // SCRT "*秘" makes the card private and is also noted, since the mark alone would lose the 秘.
  EXPECT_UTF8(
      "VCARD\n"
      "  FN \"見本 太郎\"\n"
      "  N family=\"見本\" given=\"太郎\"\n"
      "  TEL[TYPE=CELL] \"090 1234 5678\"\n"
      "  TEL[TYPE=HOME,VOICE] \"03-0000-0001\"\n"
      "  TEL[TYPE=HOME,VOICE] \"０８０\"\n"
      "  TEL[TYPE=FAX] \"03-0000-0002\"\n"
      "  TEL[TYPE=FAX] \"03-0000-0003\"\n"
      "  EMAIL[TYPE=INTERNET] \"taro@example.com\"\n"
      "  EMAIL[TYPE=INTERNET] \"t2@example.org\"\n"
      "  URL \"https://example.com/\"\n"
      "  ADR street=\"見本区1-2-3\" region=\"東京都\" code=\"150-0001\"\n"
      "  ADR street=\"見本市4\" region=\"大阪府\" code=\"530-0001\"\n"
      "  NOTE \"TELX: 内線12\"\n"
      "  CATEGORIES \"暑1\" / \"中1\" / \"歳2\"\n"
      "  CLASS \"PRIVATE\"\n"
      "VCARD\n"
      "  FN \"見本商事\"\n"
      "  N family=\"\" given=\"\"\n"
      "  ORG \"見本商事\"\n"
      "  TEL[TYPE=WORK,VOICE] \"06-0000-0000\"\n"
      "  TEL[TYPE=CELL] \"070-1111-1111\"\n"
      "  ADR street=\"京都市見本町\" region=\"\" code=\"150-0001\"\n"
      "  ADR street=\"札幌市\" region=\"北海道\" code=\"12345\"\n"
      "  NOTE \"SCRT: *秘\"\n"
      "  CLASS \"PRIVATE\"\n",
      export_and_read("vcard"));
}

TEST_F(ExportMappingTest, EntriesTitlesDaysAndMarks) {
  // A title has room for 60 columns, a kanji or kana and the "…" taking two each: 29 characters
  // make 58, and the "…" fills it up.
  const std::string longTitle = "長い行を折り返す長い行を折り返す長い行を折り返す長い行を折…";
  // DTEND of an all-day event is the first day after it, so 10 to 12 April ends on the 13th; a
  // single day has no DTEND and its TIM2 goes to the DESCRIPTION. Sixty x fit and need no
  // DESCRIPTION, but 61 y are cut to 58 and "…", with the whole text kept below.
  EXPECT_UTF8(
      "VEVENT\n"
      "  SUMMARY \"旅行\"\n"
      "  DTSTART date 1994-04-10\n"
      "  DTEND date 1994-04-13\n"
      "VEVENT\n"
      "  SUMMARY \"一日\"\n"
      "  DTSTART date 1994-04-15\n"
      "  DESCRIPTION \"TIM2: 1994-04-15\"\n"
      "VEVENT\n"
      "  SUMMARY \"予定 1994/05/01 14:00\"\n"
      "  DTSTART date-time 1994-05-01 14:00:00 floating\n"
      "  CATEGORIES \"暑1\"\n"
      "  CLASS \"PRIVATE\"\n"
      "VEVENT\n"
      "  SUMMARY \"" +
          longTitle +
          "\"\n"
          "  DTSTART date 1994-05-02\n"
          "  DESCRIPTION \"" +
          long_line() +
          "\"\n"
          "VEVENT\n"
          "  SUMMARY \"" +
          std::string(60, 'x') +
          "\"\n"
          "  DTSTART date 1994-05-03\n"
          "VEVENT\n"
          "  SUMMARY \"" +
          std::string(58, 'y') +
          "…\"\n"
          "  DTSTART date 1994-05-04\n"
          "  DESCRIPTION \"" +
          std::string(61, 'y') +
          "\"\n"
          "VTODO\n"
          "  DUE date 1994-04-10\n"
          "  PRIORITY \"3\"\n"
          "  SUMMARY \"ToDo 1994/04/10迄\"\n"
          "VTODO\n"
          "  PRIORITY \"3\"\n"
          "  SUMMARY \"ToDo\"\n"
          "VJOURNAL\n"
          "  DESCRIPTION \"MEM1: 二\\nMEM1#2: 三\\nmem1: 四\"\n"
          "  SUMMARY \"一\"\n",
      export_and_read("ical"));
}

// With --tz the date-times are UTC from the zone (the machine's zone no matter), COMPLETED
// from midnight there; a named zone and its fixed offset agree where it has no summer time.
TEST_F(ExportMappingTest, ZoneGivesTheSameBytesOnEveryMachine) {
  dir.write("tz.dat",
            crlf(sjis("\"i\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\"\n"
                      "\"D\",\"199403251000\",\"199403251130\",\"199403250950\",\"会議\"\n"
                      "\"D\",\"199407011000\",,,\"夏\"\n"
                      "\"i\",\"LTDY\",\"FNDY\",\"MEM1\"\n"
                      "\"D\",\"19940410\",\"19940405\",\"済んだ\"\n")));
  // The first argument goes to --tz, the second is the zone of the machine. Each run overwrites
  // tz.ics, so the bytes are returned at once, and the fixed clock lets two runs be compared byte
  // for byte.
  const auto run = [&](const std::string& zoneOption, const std::string& machine) {
    RunOptions options;
    options.env = {{"TZ", machine}, {"SOURCE_DATE_EPOCH", "764553600"}};
    const RunResult r = run_lumarin_exe(
        {dir.file("tz.dat"), dir.file("tz.ics"), "--ical", "--tz=" + zoneOption}, options);
    EXPECT_EQ(0, r.status) << utf8(r.out);
    return dir.read("tz.ics");
  };
  const std::string tokyo = run("Asia/Tokyo", "UTC");
  EXPECT_NE(std::string::npos, tokyo.find("DTSTART:19940325T010000Z\r\n")) << tokyo;
  EXPECT_NE(std::string::npos, tokyo.find("DTEND:19940325T023000Z\r\n")) << tokyo;
  EXPECT_NE(std::string::npos, tokyo.find("TRIGGER:-PT10M\r\n")) << tokyo;
  // Midnight of 5 April in Tokyo is 15:00 UTC on the 4th, so the UTC date is a day earlier than
  // FNDY.
  EXPECT_NE(std::string::npos, tokyo.find("COMPLETED:19940404T150000Z\r\n")) << tokyo;
  EXPECT_BYTES(tokyo, run("Asia/Tokyo", "America/New_York"));
  // Equal bytes for a name and an offset also mean that the file can't mention how the zone was
  // given.
  EXPECT_BYTES(tokyo, run("+09:00", "America/New_York"));
  EXPECT_BYTES(tokyo, run("+09:00", "Europe/Berlin"));

  // New York keeps summer time in July; its fixed winter offset does not.
  const std::string york = run("America/New_York", "Asia/Tokyo");
  // On 25 March 1994 summer time had not begun, so 10:00 is 15:00 UTC; on 1 July it is 14:00 UTC.
  EXPECT_NE(std::string::npos, york.find("DTSTART:19940325T150000Z\r\n")) << york;
  EXPECT_NE(std::string::npos, york.find("DTSTART:19940701T140000Z\r\n")) << york;
  EXPECT_BYTES(york, run("America/New_York", "UTC"));
  const std::string fixed = run("-05:00", "UTC");
  EXPECT_NE(std::string::npos, fixed.find("DTSTART:19940701T150000Z\r\n")) << fixed;
  // The sign covers the minutes too: 10:00 plus 5:30 is 15:30 UTC. Taking only the hours as
  // negative would give 14:30.
  EXPECT_NE(std::string::npos, run("-05:30", "UTC").find("DTSTART:19940325T153000Z\r\n"));
}

// A zone name is known only where its zone file is.
TEST_F(ExportMappingTest, ZoneNamesComeFromTheZoneFolder) {
  // A real zone file under a made-up name: it can be found only by looking in the folder that
  // TZDIR names.
  dir.write("zones/Mine/Here", read_file("/usr/share/zoneinfo/Asia/Tokyo"));
  std::filesystem::create_directory(dir.file("empty"));
  struct Case {
    std::string tzdir;
    std::string zone;
    int status;
  };
  // With an empty folder even Asia/Tokyo fails with status 2, so there is no falling back to the
  // system's zones. In "\x01unset" the hex escape ends before the u, which is no hex digit.
  const Case cases[] = {
      {dir.file("zones"), "Mine/Here", 0},
      {dir.file("empty"), "Asia/Tokyo", 2},
      {"\x01unset", "Asia/Tokyo", 0},
      {"\x01unset", "Asia/Nowhere", 2},
      {"\x01unset", "Asia", 2},  // a folder, no zone file
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.env = {{"TZDIR", c.tzdir}};
    const RunResult r = run_lumarin_exe(
        {dir.file("map.dat"), dir.file("z.ics"), "--ical", "--tz=" + c.zone}, options);
    EXPECT_EQ(c.status, r.status) << c.tzdir << " " << c.zone << ": " << utf8(r.out);
  }
}

// A user-defined character (lead 0xF0 to 0xF9) is 〓 in every UTF-8 output.
TEST_F(ExportMappingTest, UserDefinedCharactersBecomeGeta) {
  // The two codes are the first and the last of the range, F0 40 and F9 FC. They are joined as
  // bytes between converted pieces, so the line ends are written out here too.
  dir.write("udc.dat", "\"i\",\"NAME\",\"MEM1\"\r\n\"D\",\"" + sjis("見本") + bytes({0xF0, 0x40}) +
                           "\",\"" + bytes({0xF9, 0xFC}) + sjis("印") + "\"\r\n");
  struct Case {
    std::string option;
    std::string expected;  // a piece of the output
  };
  const Case cases[] = {
      {"--utf8", "〓印"},
      {"--json", "\"NAME\":\"見本〓\",\"MEM1\":\"〓印\""},
      {"--vcard", "FN:見本〓\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, run_lumarin_exe({dir.file("udc.dat"), dir.file("udc.out"), c.option}).status);
    const std::string out = dir.read("udc.out");
    EXPECT_NE(std::string::npos, out.find(c.expected)) << c.option << ": " << out;
    // U+E000 is the private-use character that Windows' Shift_JIS table gives for F0 40; it would
    // show as nothing useful elsewhere.
    EXPECT_EQ(std::string::npos, out.find("\xEE\x80\x80")) << c.option;  // U+E000
  }
}

// A generated "MEM1#2" that the header names itself takes the next free number (keys
// differ in case as JSON compares them).
TEST_F(ExportMappingTest, JsonKeysNeverComeTwice) {
  export_and_read("json");
  const std::string out = dir.read("out.json");
  // The second MEM1 skips #2, which the header uses, and takes #3. The tag mem1 counts as a repeat
  // whatever its case, but its key mem1#3 may stand beside MEM1#3, as JSON tells the two apart.
  EXPECT_NE(std::string::npos,
            out.find("\"fields\":{\"MEM1\":\"一\",\"MEM1#3\":\"二\",\"MEM1#2\":\"三\","
                     "\"mem1#3\":\"四\"}"))
      << out;
}

}  // namespace
