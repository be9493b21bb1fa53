#include "driver/cmdline.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "driver/usage.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/messages.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class CommandLineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    console_capture(&console);
  }

  // read_command_line on "lumarin" followed by `args`.
  int parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"lumarin"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return read_command_line(static_cast<int>(argv.size()), argv.data(), line);
  }

  std::string console;
  CommandLine line;
};

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

TEST_F(CommandLineTest, NoArgumentsShowTheUsageScreen) {
  const std::string screen = usage_screen();
  console_capture(&console);
  EXPECT_EQ(kExitOk, parse({}));
  EXPECT_BYTES(screen, console);
  EXPECT_EQ(0, line.fileCount);
}

TEST_F(CommandLineTest, HelpOptionsShowTheUsageScreenWhereverTheyStand) {
  const std::string screen = usage_screen();
  for (const auto& args : help_command_lines()) {
    settings_reset();
    line = CommandLine();
    console.clear();
    console_capture(&console);
    EXPECT_EQ(kExitOk, parse(args)) << joined(args);
    EXPECT_BYTES(screen, console) << joined(args);
  }
}

TEST_F(CommandLineTest, RefusedCommandLines) {
  for (const auto& c : refused_command_lines()) {
    settings_reset();
    line = CommandLine();
    console.clear();
    EXPECT_EQ(kExitRefused, parse(c.args)) << joined(c.args);
    EXPECT_BYTES(c.message, console) << joined(c.args);
  }
}

TEST_F(CommandLineTest, OptionsAndFileNames) {
  struct Case {
    std::vector<std::string> args;
    int16_t margin;
    std::string separator;
    int16_t useSpaces;
    int16_t dataFormat;
    bool itemGiven;
    std::string itemPath;
    std::string dataName;
    std::string textName;
  };
  const std::vector<Case> cases = {
      {{"a.dat", "b.txt"}, 80, "\n", 0, 0, false, "", "a.dat", "b.txt"},
      // options before, between and after the names, either mark, either case
      {{"/t", "a.dat", "-D", "b.txt", "/M72"}, 72, "\n", 1, 1, false, "", "a.dat", "b.txt"},
      // the /M number: smallest value, blanks and tabs, sign, trailing bytes, saturation
      {{"a", "b", "/m10"}, 10, "\n", 0, 0, false, "", "a", "b"},
      {{"a", "b", "-m  72"}, 72, "\n", 0, 0, false, "", "a", "b"},
      {{"a", "b", "/m\t+20x"}, 20, "\n", 0, 0, false, "", "a", "b"},
      {{"a", "b", "/m99999"}, 32767, "\n", 0, 0, false, "", "a", "b"},
      {{"a", "b", "/m40", "/m30"}, 30, "\n", 0, 0, false, "", "a", "b"},
      // separators: empty, text plus a line feed, the last one wins
      {{"a", "b", "/s"}, 80, "", 0, 0, false, "", "a", "b"},
      {{"a", "b", "/sEND"}, 80, "END\n", 0, 0, false, "", "a", "b"},
      {{"/sA", "a", "b", "-SB c"}, 80, "B c\n", 0, 0, false, "", "a", "b"},
      {{"/sA", "a", "b", "-s"}, 80, "", 0, 0, false, "", "a", "b"},
      // only the first two bytes count for /T and /D
      {{"a", "b", "/tab"}, 80, "\n", 1, 0, false, "", "a", "b"},
      {{"a", "b", "-T"}, 80, "\n", 1, 0, false, "", "a", "b"},
      {{"a", "b", "/dx"}, 80, "\n", 0, 1, false, "", "a", "b"},
      // unknown short options, /help, a lone "/": ignored without a message
      {{"/x", "a", "b", "/", "/help", "-?x"}, 80, "\n", 0, 0, false, "", "a", "b"},
      // the long spellings, blind to case; a value after "=" or as the next argument,
      // whatever that is, and never taken for a file name
      {{"a", "b", "--margin=72"}, 72, "\n", 0, 0, false, "", "a", "b"},
      {{"a", "--MARGIN", "72", "b"}, 72, "\n", 0, 0, false, "", "a", "b"},
      {{"d.dat", "--items", "my.itm", "o.txt"}, 80, "\n", 0, 0, true, "my.itm", "d.dat", "o.txt"},
      {{"--Items=x.itm", "a", "b"}, 80, "\n", 0, 0, true, "x.itm", "a", "b"},
      {{"a", "--items", "-", "b"}, 80, "\n", 0, 0, true, "-", "a", "b"},
      {{"a", "b", "--separator=END"}, 80, "END\n", 0, 0, false, "", "a", "b"},
      {{"a", "--separator", "--", "b"}, 80, "--\n", 0, 0, false, "", "a", "b"},
      {{"a", "b", "--spaces", "--Data-Format"}, 80, "\n", 1, 1, false, "", "a", "b"},
      // --items and --separator with an empty value, or last, are /i and /s alone
      {{"a", "b", "--items="}, 80, "\n", 0, 0, true, "", "a", "b"},
      {{"a", "b", "--items"}, 80, "\n", 0, 0, true, "", "a", "b"},
      {{"a", "b", "--separator="}, 80, "", 0, 0, false, "", "a", "b"},
      {{"a", "b", "--separator"}, 80, "", 0, 0, false, "", "a", "b"},
      // a lone "-" is a file name (a standard stream), also after "--"
      {{"-", "/s", "-"}, 80, "", 0, 0, false, "", "-", "-"},
      {{"--", "-", "/t"}, 80, "\n", 0, 0, false, "", "-", "/t"},
      // item option: default, a path, the last one wins
      {{"a", "b", "/I"}, 80, "\n", 0, 0, true, "", "a", "b"},
      {{"/Ia.itm", "a", "b", "-ib.itm"}, 80, "\n", 0, 0, true, "b.itm", "a", "b"},
      {{"/ia.itm", "a", "b", "/i"}, 80, "\n", 0, 0, true, "", "a", "b"},
      // names are kept as typed, Shift-JIS bytes included
      {{sjis("データ.dat"), sjis("表.txt")},
       80,
       "\n",
       0,
       0,
       false,
       "",
       sjis("データ.dat"),
       sjis("表.txt")},
      // an empty argument is a file name
      {{"", "b"}, 80, "\n", 0, 0, false, "", "", "b"},
  };
  for (const auto& c : cases) {
    settings_reset();
    line = CommandLine();
    console.clear();
    ASSERT_EQ(kCarryOn, parse(c.args)) << joined(c.args) << utf8(console);
    EXPECT_EQ(c.margin, Settings.margin) << joined(c.args);
    EXPECT_BYTES(c.separator, Settings.separator) << joined(c.args);
    EXPECT_EQ(c.useSpaces, Settings.useSpaces) << joined(c.args);
    EXPECT_EQ(c.dataFormat, Settings.dataFormat) << joined(c.args);
    EXPECT_EQ(c.itemGiven, line.itemGiven) << joined(c.args);
    EXPECT_BYTES(c.itemPath, line.itemPath) << joined(c.args);
    EXPECT_BYTES(c.dataName, line.dataName) << joined(c.args);
    EXPECT_BYTES(c.textName, line.textName) << joined(c.args);
    EXPECT_EQ(2, line.fileCount) << joined(c.args);
    EXPECT_BYTES("", console) << joined(c.args);
  }
}

// --notes is an export like the others, the last of /d and the exports wins; --tz takes
// a fixed offset or a zone file's name, after "=" or as the next argument whatever it is.
TEST_F(CommandLineTest, NotesAndZones) {
  struct Case {
    std::vector<std::string> args;
    int16_t exportKind;
    int16_t zoneKind;
    int32_t zoneOffset;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "--notes"}, kExportNotes, kZoneFloating, 0},
      {{"a", "b", "--NOTES", "/d", "--ical"}, kExportIcal, kZoneFloating, 0},
      {{"a", "b", "--notes", "/d"}, kExportNone, kZoneFloating, 0},
      {{"a", "b", "--ical", "--tz=+09:00"}, kExportIcal, kZoneFixed, 540},
      {{"--tz", "-05:30", "a", "b"}, kExportNone, kZoneFixed, -330},
      {{"a", "--TZ=-00:00", "b"}, kExportNone, kZoneFixed, 0},
      {{"a", "b", "--tz", "UTC"}, kExportNone, kZoneNamed, 0},
      {{"a", "b", "--tz=Asia/Tokyo", "--tz=+01:00"}, kExportNone, kZoneFixed, 60},
  };
  // A zone name becomes the process's zone: put it back after.
  const char* zone = std::getenv("TZ");
  const std::string savedZone = zone != nullptr ? zone : "";
  for (const auto& c : cases) {
    settings_reset();
    line = CommandLine();
    console.clear();
    std::vector<const char*> argv = {"lumarin"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    ASSERT_EQ(kCarryOn, parse(c.args)) << joined(c.args) << utf8(console);
    EXPECT_EQ(c.exportKind, Settings.exportKind) << joined(c.args);
    EXPECT_EQ(c.zoneKind, Settings.zoneKind) << joined(c.args);
    EXPECT_EQ(c.zoneOffset, Settings.zoneOffset) << joined(c.args);
    EXPECT_BYTES("a", line.dataName) << joined(c.args);
    EXPECT_BYTES("b", line.textName) << joined(c.args);
    // The text file found ahead skips the zone the same way.
    EXPECT_BYTES("b", text_file_argument(static_cast<int>(argv.size()), argv.data()));
  }
  if (zone != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(CommandLineTest, FromChoosesTheDataFileEncoding) {
  struct Case {
    std::vector<std::string> options;
    int16_t from;
  };
  const Case cases[] = {
      {{}, kFromAuto},
      {{"--from=sjis"}, kFromSjis},
      {{"--FROM=UTF8"}, kFromUtf8},
      {{"--from", "Utf8"}, kFromUtf8},
      {{"--from=utf8", "--from=auto"}, kFromAuto},
  };
  for (const Case& c : cases) {
    settings_reset();
    line = CommandLine();
    std::vector<std::string> args = {"a", "b"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(kCarryOn, parse(args)) << joined(args) << utf8(console);
    EXPECT_EQ(c.from, Settings.from) << joined(args);
  }
}

// The text file's name is found ahead of the reading the same way: a value taken from the
// next argument is no file name.
TEST_F(CommandLineTest, TextFileArgumentSkipsOptionValues) {
  const std::vector<std::vector<std::string>> lines = {
      {"d.dat", "--items", "o.txt", "-"},
      {"--margin", "-", "d.dat", "-"},
      {"d.dat", "--separator", "x", "--", "-"},
      {"d.dat", "--spaces", "-"},
  };
  for (const auto& args : lines) {
    std::vector<const char*> argv = {"lumarin"};
    for (const auto& a : args) argv.push_back(a.c_str());
    EXPECT_EQ("-", text_file_argument(static_cast<int>(argv.size()), argv.data())) << joined(args);
  }
}

// Absolute paths begin with "/" on this host; "--" ends the options.
TEST_F(CommandLineTest, AbsolutePathsAndEndOfOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string dataName;
    std::string textName;
    std::string itemPath;
    int16_t useSpaces;
  };
  const std::vector<Case> cases = {
      {{"/tmp/a.dat", "/dev/full"}, "/tmp/a.dat", "/dev/full", "", 0},
      {{"/tmp", "/t", "/tmp/"}, "/tmp", "/tmp/", "", 1},
      // no root entry named "i": an item option with an absolute path
      {{"/i/no/such/x.itm", "a", "b"}, "a", "b", "/no/such/x.itm", 0},
      {{"/t", "--", "/h", "-x.dat"}, "/h", "-x.dat", "", 1},
      {{"a", "--", "--"}, "a", "--", "", 0},
      {{"--", "-t", "/t"}, "-t", "/t", "", 0},
  };
  for (const auto& c : cases) {
    settings_reset();
    line = CommandLine();
    console.clear();
    ASSERT_EQ(kCarryOn, parse(c.args)) << joined(c.args) << utf8(console);
    EXPECT_EQ(c.dataName, line.dataName) << joined(c.args);
    EXPECT_EQ(c.textName, line.textName) << joined(c.args);
    EXPECT_EQ(c.itemPath, line.itemPath) << joined(c.args);
    EXPECT_EQ(c.useSpaces, Settings.useSpaces) << joined(c.args);
    EXPECT_EQ(80, Settings.margin) << joined(c.args);
  }
  // an absolute name counts towards the two file names
  line = CommandLine();
  console.clear();
  EXPECT_EQ(kExitRefused, parse({"a", "b", "/tmp/c"}));
  EXPECT_BYTES(kMsgParamCount, console);
}

TEST(FsTest, RootEntryExists) {
  EXPECT_EQ(1, fs_slash_names_file("/tmp/a.dat"));
  EXPECT_EQ(1, fs_slash_names_file("/tmp"));
  EXPECT_EQ(1, fs_slash_names_file("/dev/full"));
  EXPECT_EQ(1, fs_slash_names_file("/proc/self/mem"));
  EXPECT_EQ(0, fs_slash_names_file("/"));
  EXPECT_EQ(0, fs_slash_names_file("//tmp"));
  EXPECT_EQ(0, fs_slash_names_file("/i"));
  EXPECT_EQ(0, fs_slash_names_file("/m72"));
  EXPECT_EQ(0, fs_slash_names_file("/i/no/such/x.itm"));
  EXPECT_EQ(0, fs_slash_names_file("tmp/a.dat"));
  EXPECT_EQ(0, fs_slash_names_file("-tmp"));
  EXPECT_EQ(0, fs_slash_names_file(""));
}

TEST(FsTest, SameFileWhateverTheSpelling) {
  TempDir dir;
  dir.write("a.dat", "x");
  dir.write("b.dat", "x");
  dir.write("sub/c.dat", "x");
  ASSERT_EQ(0, ::link(dir.file("a.dat").c_str(), dir.file("hard.dat").c_str()));
  ASSERT_EQ(0, ::symlink("a.dat", dir.file("soft.dat").c_str()));
  const std::string a = dir.file("a.dat");
  EXPECT_EQ(1, fs_same_file(a.c_str(), a.c_str()));
  EXPECT_EQ(1, fs_same_file(a.c_str(), (dir.path() + "/./a.dat").c_str()));
  EXPECT_EQ(1, fs_same_file(a.c_str(), (dir.path() + "/sub/../a.dat").c_str()));
  EXPECT_EQ(1, fs_same_file(a.c_str(), dir.file("hard.dat").c_str()));
  EXPECT_EQ(1, fs_same_file(dir.file("soft.dat").c_str(), a.c_str()));
  EXPECT_EQ(0, fs_same_file(a.c_str(), dir.file("b.dat").c_str()));
  EXPECT_EQ(0, fs_same_file(a.c_str(), dir.file("missing").c_str()));
  EXPECT_EQ(0, fs_same_file(dir.file("missing").c_str(), dir.file("missing").c_str()));
}

}  // namespace
