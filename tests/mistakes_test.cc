// What a user may type wrong: the names of the data and the text file swapped, a text file
// that is a data file under another name, a mistyped item file, and the order in which
// such mistakes are found.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/messages.h"
#include "testutil.h"

namespace {

class MistakesTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
    options.cwd = dir.path();
    return run_lumarin_exe(args, options);
  }
  RunResult shell(const std::string& script) {
    RunOptions options;
    options.exe = "/bin/sh";
    options.cwd = dir.path();
    return run_lumarin_exe({"-c", script, lumarin_exe()}, options);
  }

  TempDir dir;
};

// A data file of LF lines whose first record is on its third line, and one of CR LF lines.
const std::string kLfData =
    sjis("\"T\",\"メモ\"\n\"i\",\"MEM1\"\n\"D\",\"買い物\"\n\"D\",\"会議\"\n");
const std::string kCrLfData = crlf(sjis("\"i\",\"MEM1\"\n\"d\",\"買い物\"\n"));

TEST_F(MistakesTest, SwappedNamesLeaveTheDataFileAsItWas) {
  for (const std::string& data : {kLfData, kCrLfData}) {
    dir.write("mine.dat", data);
    ASSERT_EQ(0, run({"mine.dat", "mine.txt"}).status);
    const std::string text = dir.read("mine.txt");

    RunResult r = run({"mine.txt", "mine.dat"});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message(kMsgTextIsData, "mine.dat"), r.out);
    EXPECT_BYTES(data, dir.read("mine.dat"));
    EXPECT_BYTES(text, dir.read("mine.txt"));

    // Under another name too: links are followed.
    ::unlink(dir.file("link.txt").c_str());
    ASSERT_EQ(0, ::symlink("mine.dat", dir.file("link.txt").c_str()));
    r = run({"mine.txt", "link.txt", "/d"});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message(kMsgTextIsData, "link.txt"), r.out);
    EXPECT_BYTES(data, dir.read("mine.dat"));
  }
}

TEST_F(MistakesTest, EveryModeWritesOverItsOwnEarlierOutput) {
  const std::string organizer = source_dir() + "/examples/organizer.dat";
  const std::string items = "/i" + source_dir() + "/examples/organizer.itm";
  RunOptions fixed;
  fixed.env = {{"TZ", "JST-9"}, {"SOURCE_DATE_EPOCH", "764553600"}};
  const std::vector<std::vector<std::string>> modes = {
      {},          {"/d"},     {"--utf8"}, {"--utf8", "/d"}, {"--json"},
      {"--vcard"}, {"--ical"}, {items},    {items, "/d"},    {items, "/s"},
  };
  for (const auto& mode : modes) {
    std::vector<std::string> args = {organizer, "out.txt"};
    args.insert(args.end(), mode.begin(), mode.end());
    SCOPED_TRACE(args.back());
    ASSERT_EQ(0, run(args, fixed).status);
    const std::string first = dir.read("out.txt");
    ASSERT_FALSE(first.empty());
    RunResult again = run(args, fixed);
    EXPECT_EQ(0, again.status) << utf8(again.out);
    EXPECT_BYTES(first, dir.read("out.txt"));
  }
}

TEST_F(MistakesTest, WhatTheGuardLooksAt) {
  dir.write("a.dat", kCrLfData);
  // A separator that writes a record line makes the output a data file.
  ASSERT_EQ(0, run({"a.dat", "out.txt", "/s\"D\",x"}).status);
  RunResult r = run({"a.dat", "out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextIsData, "out.txt"), r.out);

  // Only a line's first bytes count, the tag and its comma, within the first 64 KiB.
  const std::string kept = "x\"D\",\"a\"\r\n\"D\"\r\n\"D\" ,\r\n\"DD\",\r\n";
  const std::string far = std::string(64 * 1024 - 3, 'x') + "\n\"D\",\"a\"\n";
  for (const std::string& text : {kept, far, std::string()}) {
    dir.write("out.txt", text);
    r = run({"a.dat", "out.txt"});
    EXPECT_EQ(0, r.status) << utf8(r.out);
    EXPECT_BYTES(crlf(sjis("買い物\n\n")), dir.read("out.txt"));
  }
  // At the very end of the 64 KiB it still counts.
  dir.write("out.txt", std::string(64 * 1024 - 5, 'x') + "\n\"d\",");
  EXPECT_EQ(1, run({"a.dat", "out.txt"}).status);

  // Standard output is never emptied: text appended to a data file is not refused.
  dir.write("b.dat", kCrLfData);
  r = shell("exec \"$0\" a.dat - >> b.dat");
  EXPECT_EQ(0, r.status) << utf8(r.err);
  EXPECT_BYTES(kCrLfData + crlf(sjis("買い物\n\n")), dir.read("b.dat"));
}

// The command line, the data file, the item file, the text file against the inputs, the
// guard: the first failure alone is reported, and no text file is touched before the last.
// So too when an export writes into a folder: none is made before the item file is open,
// and the guard asks only a file it would empty, never a folder.
TEST_F(MistakesTest, TheOrderOfTheChecks) {
  dir.write("a.dat", kCrLfData);
  dir.write("b.dat", kCrLfData);
  dir.write("book/mine.dat", kCrLfData);  // a data file kept in a folder
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"none.dat", "b.dat", "/inone.itm", "--bogus"}, 2, message(kMsgUnknownOption, "--bogus")},
      {{"none.dat", "b.dat", "/inone.itm"}, 1, message(kMsgDataOpen, "none.dat")},
      {{"a.dat", "b.dat", "/inone.itm"}, 1, message(kMsgItemOpen, "none.itm")},
      {{"a.dat", "a.dat", "/ia.dat"}, 1, message(kMsgTextOpen, "a.dat")},
      {{"a.dat", "./a.dat"}, 1, message(kMsgTextOpen, "./a.dat")},
      {{"a.dat", "b.dat"}, 1, message(kMsgTextIsData, "b.dat")},
      {{"a.dat", "made/", "--vcard", "--bogus"}, 2, message(kMsgUnknownOption, "--bogus")},
      {{"none.dat", "made/", "--notes", "/inone.itm"}, 1, message(kMsgDataOpen, "none.dat")},
      {{"a.dat", "made/", "--notes", "/inone.itm"}, 1, message(kMsgItemOpen, "none.itm")},
      {{"a.dat", "made/", "--ical", "--items=none.itm"}, 1, message(kMsgItemOpen, "none.itm")},
      {{"a.dat", "made/", "--json"}, 1, message(kMsgTextOpen, "made/")},
      {{"a.dat", "book"}, 1, message(kMsgTextOpen, "book")},  // no export: no text file
      {{"a.dat", "book", "--notes"}, 0, report(1)},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& arg : c.args) typed += " " + arg;
    SCOPED_TRACE(typed);
    RunResult r = run(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_BYTES(c.message, r.out);
    EXPECT_BYTES(kCrLfData, dir.read("a.dat"));
    EXPECT_BYTES(kCrLfData, dir.read("b.dat"));
    EXPECT_BYTES(kCrLfData, dir.read("book/mine.dat"));
    EXPECT_FALSE(dir.exists("made"));
  }
  // Standard input that is the text file is one of the inputs, before it is a data file.
  RunResult r = shell("exec \"$0\" - a.dat < a.dat");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, "a.dat"), r.out);
}

}  // namespace
