// The sample files in examples/: the expected text files are what the built program writes
// from the sample data today, and the README shows them as they are.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/messages.h"
#include "testutil.h"

namespace {

struct Example {
  std::string expected;              // the expected text file, in examples/
  std::vector<std::string> options;  // after the data file and the text file
  std::string data;                  // the data file, in examples/
  long long records;                 // the count in the report line
};

// As the README runs them, from the source folder.
const std::vector<Example> kExamples = {
    {"memo.txt", {}, "memo.dat", 5},
    {"memo-d.txt", {"/d"}, "memo.dat", 5},
    {"organizer.txt", {"/iexamples/organizer.itm"}, "organizer.dat", 6},
    {"organizer-d.txt", {"/iexamples/organizer.itm", "/d"}, "organizer.dat", 6},
};

std::string examples_dir() {
  return source_dir() + "/examples";
}

// UTF-8 text as the README shows it: LF line ends, "→" for every TAB.
std::string arrows(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\t') {
      shown += "→";
    } else {
      shown += c;
    }
  }
  return shown;
}

// A text file (Shift-JIS, CR LF) as the README shows it.
std::string as_shown(const std::string& sjisText) {
  return arrows(utf8(sjisText));
}

TEST(Examples, ExpectedTextFilesAreWhatTheProgramWrites) {
  TempDir dir;
  for (const Example& e : kExamples) {
    std::vector<std::string> args = {"examples/" + e.data, dir.file(e.expected)};
    args.insert(args.end(), e.options.begin(), e.options.end());
    RunOptions options;
    options.cwd = source_dir();
    RunResult r = run_lumarin_exe(args, options);
    EXPECT_EQ(0, r.status) << e.expected << ": " << utf8(r.out);
    EXPECT_BYTES(report(e.records), r.out) << e.expected;
    const std::string expected = read_file(examples_dir() + "/" + e.expected);
    ASSERT_FALSE(expected.empty()) << e.expected;
    EXPECT_BYTES(expected, dir.read(e.expected)) << e.expected;

    // --utf8 writes what iconv makes of the Shift-JIS text, with LF line ends.
    const std::string iconv = find_program("iconv");
    if (iconv.empty()) {
      if (tools_required()) ADD_FAILURE() << "iconv is missing in CI";
      continue;
    }
    args.push_back("--utf8");
    r = run_lumarin_exe(args, options);
    EXPECT_EQ(0, r.status) << e.expected << " --utf8: " << utf8(r.out);
    RunOptions viaIconv;
    viaIconv.exe = iconv;
    viaIconv.stdinBytes = expected;
    RunResult converted = run_lumarin_exe({"-f", "CP932", "-t", "UTF-8"}, viaIconv);
    ASSERT_EQ(0, converted.status) << e.expected << ": " << converted.err;
    std::string lf;
    for (char c : converted.out) {
      if (c != '\r') lf += c;
    }
    EXPECT_BYTES(lf, dir.read(e.expected)) << e.expected << " --utf8";
  }
}

// The exports of the organizer example, as the README's walk-through makes them. The
// calendar's stamp and its completion times depend on the clock and the zone: both are
// pinned, so that every host writes the same bytes.
struct ExportExample {
  std::string expected;  // in examples/
  std::string option;
  std::string data = "organizer.dat";
  long long records = 6;
};
const std::vector<ExportExample> kExportExamples = {
    {"organizer.jsonl", "--json"},
    {"organizer.vcf", "--vcard"},
    {"organizer.ics", "--ical"},
    {"memo.md", "--notes", "memo.dat", 5},
};
constexpr char kPinnedEpoch[] = "764553600";  // 1994-03-25 00:00 UTC
// A POSIX zone string, which the C libraries of both platforms read.
constexpr char kPinnedZone[] = "JST-9";

TEST(Examples, ExportsAreWhatTheProgramWrites) {
  TempDir dir;
  for (const ExportExample& e : kExportExamples) {
    RunOptions options;
    options.cwd = source_dir();
    options.env["SOURCE_DATE_EPOCH"] = kPinnedEpoch;
    options.env["TZ"] = kPinnedZone;
    const RunResult r =
        run_lumarin_exe({"examples/" + e.data, dir.file(e.expected), e.option}, options);
    EXPECT_EQ(0, r.status) << e.expected << ": " << utf8(r.out);
    EXPECT_BYTES(report(e.records), r.out) << e.expected;
    const std::string expected = read_file(examples_dir() + "/" + e.expected);
    ASSERT_FALSE(expected.empty()) << e.expected;
    EXPECT_BYTES(expected, dir.read(e.expected)) << e.expected;
  }
}

// An expected text file without a run above would never be checked.
TEST(Examples, EveryExpectedTextFileHasItsRun) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(examples_dir())) {
    if (entry.path().extension() == ".txt") found.insert(entry.path().filename().string());
  }
  std::set<std::string> run;
  for (const Example& e : kExamples) run.insert(e.expected);
  EXPECT_EQ(run, found);

  std::set<std::string> exports;
  for (const auto& entry : std::filesystem::directory_iterator(examples_dir())) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".jsonl" || extension == ".vcf" || extension == ".ics" || extension == ".md") {
      exports.insert(entry.path().filename().string());
    }
  }
  std::set<std::string> exported;
  for (const ExportExample& e : kExportExamples) exported.insert(e.expected);
  EXPECT_EQ(exported, exports);
}

// The README copies an expected text file into a fenced block under a marker line:
// "<!-- examples/NAME -->" for the whole file, "<!-- part of examples/NAME -->" for a run of
// whole lines from it.
TEST(Examples, ReadmeShowsThemAsTheyAre) {
  const std::string readme = read_file(source_dir() + "/README.md");
  ASSERT_FALSE(readme.empty());
  std::set<std::string> wholeShown;
  const std::string open = "<!-- ";
  const std::string fence = "```\n";
  for (std::size_t at = readme.find(open); at != std::string::npos;
       at = readme.find(open, at + 1)) {
    std::size_t close = readme.find(" -->\n", at);
    ASSERT_NE(std::string::npos, close);
    std::string marker = readme.substr(at + open.size(), close - at - open.size());
    bool part = marker.rfind("part of ", 0) == 0;
    if (part) marker.erase(0, 8);
    ASSERT_EQ(0u, marker.rfind("examples/", 0)) << marker;
    std::size_t blockStart = close + 5;
    ASSERT_EQ(blockStart, readme.find(fence, blockStart)) << marker << ": no block under it";
    blockStart += fence.size();
    std::size_t blockEnd = readme.find(fence, blockStart);
    ASSERT_NE(std::string::npos, blockEnd) << marker;
    const std::string block = readme.substr(blockStart, blockEnd - blockStart);

    const std::string file = read_file(source_dir() + "/" + marker);
    ASSERT_FALSE(file.empty()) << marker;
    const std::string shown = as_shown(file);
    if (part) {
      EXPECT_NE(std::string::npos, ("\n" + shown).find("\n" + block))
          << marker << ": the README shows\n"
          << block << "which is no run of lines of\n"
          << shown;
    } else {
      EXPECT_EQ(shown, block) << marker;
      wholeShown.insert(marker);
    }
  }
  EXPECT_EQ(1u, wholeShown.count("examples/memo.txt"));
  EXPECT_EQ(1u, wholeShown.count("examples/organizer.txt"));
}

// The README's small example of a data file, an item file and the text they give.
TEST(Examples, ReadmeItemFileExampleIsTrue) {
  const std::vector<std::string> dataLines = {
      "\"i\",\"NAME\",\"TEL1\",\"MEM1\"",
      "\"D\",\"見本花子\",\"03-0000-0001\",\"会議は月曜\"",
      "\"D\",\"見本一郎\",\"06-0000-0003\",",
  };
  const std::vector<std::string> itemLines = {"# name, telephone and memo", "NAME", "TEL1", "MEM1"};
  const std::string text =
      "見本花子\n\t03-0000-0001\n\t\t会議は月曜\n\n見本一郎\n\t06-0000-0003\n\n";

  const std::string readme = read_file(source_dir() + "/README.md");
  std::string data;
  for (const auto& line : dataLines) {
    EXPECT_NE(std::string::npos, readme.find("    " + line + "\n")) << line;
    data += line + "\n";
  }
  std::string items;
  for (const auto& line : itemLines) {
    EXPECT_NE(std::string::npos, readme.find("    " + line + "\n")) << line;
    items += line + "\n";
  }
  EXPECT_NE(std::string::npos, readme.find("```\n" + arrows(text) + "```\n"));

  TempDir dir;
  dir.write("address.dat", crlf(sjis(data)));
  dir.write("address.itm", crlf(items));
  RunOptions options;
  options.cwd = dir.path();
  RunResult r = run_lumarin_exe({"address.dat", "address.txt", "/iaddress.itm"}, options);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES(crlf(sjis(text)), dir.read("address.txt"));
}

}  // namespace
