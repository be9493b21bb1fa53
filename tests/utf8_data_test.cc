// The built program on data files saved in UTF-8: every mode gives what the Shift-JIS
// twin gives, standard input included, and what could not be converted is counted.
#include <string>
#include <vector>

#include "host/messages.h"
#include "testutil.h"

namespace {

class Utf8DataTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
    options.cwd = dir.path();
    options.env = {{"TZ", "JST-9"}, {"SOURCE_DATE_EPOCH", "764553600"}};
    return run_lumarin_exe(args, options);
  }

  TempDir dir;
};

// Address and memo records, written here in UTF-8.
const std::string kData =
    "\"i\",\"NAME\",\"NAPR\",\"TEL1\",\"MEM1\"\n"
    "\"D\",\"見本花子\",\"みほんはなこ\",\"03-0000-0001\",\"会議は月曜〜火曜\"\n"
    "\"i\",\"MEM1\"\n"
    "\"D\",\"買い物リスト\x1F牛乳、卵\"\n";

TEST_F(Utf8DataTest, EveryModeReadsTheUtf8FileAsItsShiftJisTwin) {
  // The first byte above 0x7F comes after more ASCII than one read gives.
  const std::string head = std::string(100000, 'x') + "\n";
  std::string twin = kData;
  twin.replace(twin.find("〜"), std::string("〜").size(), "～");  // what U+301C becomes
  dir.write("twin.dat", crlf(head + sjis(twin)));
  dir.write("utf8.dat", crlf(head + kData));
  dir.write("bom.dat", "\xEF\xBB\xBF" + head + kData);
  dir.write("a.itm", "NAME\nNAPR\nTEL1\nMEM1\n");
  const std::vector<std::vector<std::string>> modes = {
      {}, {"/ia.itm"}, {"/d"}, {"--utf8"}, {"--json"}, {"--vcard"}, {"--ical"}, {"--notes"}};
  for (const auto& mode : modes) {
    auto with = [&mode](std::vector<std::string> args) {
      args.insert(args.end(), mode.begin(), mode.end());
      return args;
    };
    SCOPED_TRACE(mode.empty() ? "layout" : mode[0]);
    ASSERT_EQ(0, run(with({"twin.dat", "twin.out"})).status);
    const std::string expected = dir.read("twin.out");
    for (const char* name : {"utf8.dat", "bom.dat"}) {
      RunResult r = run(with({name, "out"}));
      EXPECT_EQ(0, r.status) << utf8(r.out);
      EXPECT_BYTES(report(2), r.out);
      EXPECT_BYTES(expected, dir.read("out"));
    }
    // Standard input, read ahead until the window is full.
    RunOptions piped;
    piped.stdinBytes = head + kData;
    RunResult r = run(with({"-", "out"}), piped);
    EXPECT_EQ(0, r.status) << utf8(r.out);
    EXPECT_BYTES(expected, dir.read("out"));
  }
}

TEST_F(Utf8DataTest, CharactersWithoutAFormAreCountedBeforeTheReport) {
  dir.write("a.dat", "\"i\",\"MEM1\"\n\"D\",\"café 😀\"\n\"D\",\"円\"\n");
  const std::string geta = bytes({0x81, 0xAC});
  RunResult r = run({"a.dat", "out.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(replaced_line(2) + report(2), r.out);
  EXPECT_BYTES(crlf("caf" + geta + " " + geta + "\n\n" + sjis("円") + "\n\n"), dir.read("out.txt"));

  // Read as Shift-JIS on request: the bytes as they are, nothing counted by the reader.
  dir.write("b.dat", "\"i\",\"MEM1\"\n\"D\",\"日本\"\n");
  r = run({"b.dat", "out.txt", "--from=sjis"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(1), r.out);
  EXPECT_BYTES(crlf("日本\n\n"), dir.read("out.txt"));
}

// The exports count what they put U+FFFD or U+3013 in place of, like --utf8.
TEST_F(Utf8DataTest, ExportsCountWhatTheyReplace) {
  const std::string unmapped = "\xEC\x94";  // an organizer code without a character
  dir.write("a.dat", crlf(sjis("\"i\",\"MEM1\"\n\"D\",\"天気") + unmapped + "\"\n"));
  for (const char* mode : {"--json", "--ical", "--utf8"}) {
    RunResult r = run({"a.dat", "out", mode});
    EXPECT_EQ(0, r.status) << mode;
    EXPECT_BYTES(replaced_line(1) + report(1), r.out) << mode;
  }
  // Shift-JIS text writes the code as it is: nothing is replaced.
  EXPECT_BYTES(report(1), run({"a.dat", "out"}).out);
}

// A user-defined character becomes 〓 in every UTF-8 output and counts once, like an
// organizer code without a character: into a file or a folder, in a title and a
// description that both hold it, and when the reader made it of a private-use character.
TEST_F(Utf8DataTest, UserDefinedCharactersCountOnce) {
  const std::string longLine = std::string(30, 'x') + sjis("長い行を折り返す長い行を折り返す");
  dir.write("a.dat", crlf(sjis("\"i\",\"MEM1\"\n\"D\",\"") + "\xF0\x40" + sjis("天気") +
                          "\xF9\xFC\xEC\x94\"\n\"D\",\"\xF5\x80" + longLine + "\"\n"));
  dir.write("b.dat",
            "\"i\",\"MEM1\"\n\"D\",\"a\xEE\x80\x80"
            "b\"\n");  // U+E000, read as F040
  const std::string geta = "〓";
  struct Case {
    std::vector<std::string> args;
    long long replaced;
    std::string out;  // a file whose 〓 are counted, or ""
  };
  const std::vector<Case> cases = {
      {{"a.dat", "out.txt", "--utf8"}, 4, "out.txt"},
      {{"a.dat", "out.jsonl", "--json"}, 4, "out.jsonl"},
      {{"a.dat", "out.ics", "--ical"}, 4, ""},  // the long one twice: title and description
      {{"a.dat", "cal/", "--ical"}, 4, ""},
      {{"a.dat", "out.md", "--notes"}, 4, ""},
      {{"a.dat", "notes/", "--notes"}, 4, ""},
      {{"b.dat", "b.txt", "--utf8"}, 1, "b.txt"},
      {{"b.dat", "b.md", "--notes"}, 1, "b.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = run(c.args);
    EXPECT_EQ(0, r.status) << utf8(r.out);
    EXPECT_BYTES(replaced_line(c.replaced) + report(c.args[0] == "a.dat" ? 2 : 1), r.out);
    if (c.out.empty()) continue;
    const std::string text = dir.read(c.out);
    std::size_t marks = 0;
    for (std::size_t at = text.find(geta); at != std::string::npos; at = text.find(geta, at + 1)) {
      ++marks;
    }
    EXPECT_EQ(static_cast<std::size_t>(c.replaced), marks) << text;
  }
  const std::string calendar = dir.read("out.ics");
  EXPECT_EQ(std::string::npos, calendar.find("\xEE\x80")) << "a private-use code point";
  EXPECT_NE(std::string::npos, calendar.find("SUMMARY:" + geta + "x"));
  EXPECT_NE(std::string::npos, calendar.find("DESCRIPTION:" + geta + "x"));
  // Shift-JIS text keeps them as they are: nothing is replaced.
  EXPECT_BYTES(report(2), run({"a.dat", "sjis.txt"}).out);
}

}  // namespace
