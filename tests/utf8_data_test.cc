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
      {}, {"/ia.itm"}, {"/d"}, {"--utf8"}, {"--json"}, {"--vcard"}, {"--ical"}};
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

}  // namespace
