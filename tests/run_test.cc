// The built program, end to end: messages, exit statuses and the files left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/usage.h"
#include "host/console.h"
#include "host/messages.h"
#include "testutil.h"

namespace {

// Two memo records under one header, as stored on disk.
const std::string kMemoData = crlf("\"i\",\"MEM1\"\n\"D\",\"abc\"\n\"D\",\"def\"\n");

// Each test gets its own TempDir, because googletest builds a new fixture object per test. Names
// such as a.dat can therefore repeat across tests without one test seeing another's files.
class RunTest : public ::testing::Test {
 protected:
  // Runs lumarin in the temporary folder.
  RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
    // This replaces any cwd the caller put in options. A test that needs another working folder
    // has to call run_lumarin_exe itself, as the default item file tests do.
    options.cwd = dir.path();
    return run_lumarin_exe(args, options);
  }
  // The folder holds exactly these entries.
  void expect_entries(const std::vector<std::string>& names) {
    // Looks at one level: a subfolder counts as an entry under its own name, but what lies inside
    // it is not listed.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      found.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order, so both lists are sorted before they are
    // compared. Comparing whole lists makes an extra file fail the test as well as a missing one.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, found);
  }

  TempDir dir;
};

TEST_F(RunTest, UsageScreenOpensNoFile) {
  const std::string screen = usage_screen();
  // Without this check an empty screen would match a program that prints nothing, and the loop
  // below would prove nothing.
  EXPECT_FALSE(screen.empty());
  for (const auto& args : help_command_lines()) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.status) << args.size();
    EXPECT_BYTES(screen, r.out);
  }
  // Several of the lines name in.dat and out.txt. Neither was written here, so the empty folder
  // shows that no text file was made on the way to the screen.
  expect_entries({});
}

TEST_F(RunTest, RefusedCommandLinesEndWithStatus2) {
  // The data file exists, so a refusal cannot come from failing to open it: the command line alone
  // has to cause status 2.
  dir.write("a.dat", kMemoData);
  for (const auto& c : refused_command_lines()) {
    RunResult r = run(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_BYTES(c.message, r.out);
  }
  expect_entries({"a.dat"});
}

TEST_F(RunTest, MissingDataFileLeavesNoTextFile) {
  // The name goes in as Shift_JIS bytes and has to come back in the message byte for byte.
  const std::string name = sjis("無い.dat");
  RunResult r = run({name, "out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgDataOpen, name), r.out);
  expect_entries({});
}

TEST_F(RunTest, DirectoryAsDataFileIsRefused) {
  // On Linux a folder can be opened for reading, and it is the read that fails. Getting the open
  // message here takes more than a plain open that succeeded.
  ASSERT_EQ(0, ::mkdir(dir.file("data").c_str(), 0755));
  RunResult r = run({"data", "out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgDataOpen, "data"), r.out);
  expect_entries({"data"});
}

TEST_F(RunTest, TextFileThatCannotBeOpened) {
  dir.write("a.dat", kMemoData);
  // The folder no/such does not exist, so out.txt cannot be created there, although a.dat itself
  // is good.
  RunResult r = run({"a.dat", "no/such/out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, "no/such/out.txt"), r.out);
  EXPECT_BYTES(kMemoData, dir.read("a.dat"));
}

// Opening the text file empties it: it must not be one of the inputs.
TEST_F(RunTest, TextFileThatIsTheDataFileIsRefused) {
  dir.write("a.dat", kMemoData);
  // A hard link shares the file but not the name, and a symbolic link leads to it when opened.
  // Comparing names would miss both, so the program has to recognise the file itself.
  ASSERT_EQ(0, ::link(dir.file("a.dat").c_str(), dir.file("hard.dat").c_str()));
  ASSERT_EQ(0, ::symlink("a.dat", dir.file("soft.dat").c_str()));
  for (const std::string& text :
       {std::string("./a.dat"), std::string("a.dat"), std::string("hard.dat"),
        std::string("soft.dat"), dir.file("a.dat"), dir.path() + "/./a.dat"}) {
    RunResult r = run({"a.dat", text});
    EXPECT_EQ(1, r.status) << text;
    // The message shows the name as typed, not the file it leads to: for soft.dat it says
    // soft.dat, not a.dat.
    EXPECT_BYTES(message(kMsgTextOpen, text), r.out);
    EXPECT_BYTES(kMemoData, dir.read("a.dat")) << text;
  }
}

TEST_F(RunTest, TextFileThatIsTheItemFileIsRefused) {
  dir.write("a.dat", kMemoData);
  dir.write("items.itm", crlf("MEM1\n"));
  // The item file is an input too. It is typed as items.itm and the text file as ./items.itm, so
  // again equal spelling cannot be what gives it away.
  RunResult r = run({"a.dat", "./items.itm", "/Iitems.itm"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, "./items.itm"), r.out);
  EXPECT_BYTES(crlf("MEM1\n"), dir.read("items.itm"));
}

// The item file is opened before the text file is made or emptied.
TEST_F(RunTest, ItemFileThatCannotBeOpenedCostsNoTextFile) {
  dir.write("a.dat", kMemoData);
  ASSERT_EQ(0, ::mkdir(dir.file("items").c_str(), 0755));
  // Two ways to fail: none.itm does not exist, and items is a folder.
  for (const char* item : {"none.itm", "items"}) {
    SCOPED_TRACE(item);
    RunResult r = run({"a.dat", "out.txt", std::string("/I") + item});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message(kMsgItemOpen, item), r.out);
    EXPECT_FALSE(dir.exists("out.txt"));

    // The second half uses a text file that already exists. Its old content has to survive, which
    // it would not if the file were opened for writing before the item file was tried.
    dir.write("kept.txt", "earlier text\r\n");
    r = run({"a.dat", "kept.txt", std::string("--items=") + item});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message(kMsgItemOpen, item), r.out);
    EXPECT_BYTES("earlier text\r\n", dir.read("kept.txt"));
  }
}

TEST_F(RunTest, LastItemOptionWins) {
  dir.write("a.dat", kMemoData);
  dir.write("b.itm", crlf("MEM1\n"));
  // a.itm is not written in this test. If the first option won, b.itm would be used and the run
  // would succeed, so the failure naming a.itm shows that the last one counts.
  RunResult r = run({"/Ib.itm", "a.dat", "out.txt", "/Ia.itm"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgItemOpen, "a.itm"), r.out);

  // With the order reversed, the missing a.itm does no harm: an item file name that is replaced
  // later is not an error.
  r = run({"/Ia.itm", "a.dat", "out.txt", "/Ib.itm"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(2), r.out);
}

TEST_F(RunTest, DefaultItemFileWithoutTheExecutable) {
  dir.write("a.dat", kMemoData);
  ASSERT_EQ(0, ::mkdir(dir.file("empty").c_str(), 0755));
  RunOptions options;
  // A bare /I asks for the default item file, whose place depends on finding the executable. PATH
  // names just an empty folder, so that search fails, and it has to fail before out.txt is made.
  options.env["PATH"] = dir.file("empty");
  RunResult r = run({"a.dat", "out.txt", "/I"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgExeNotFound, "EXE"), r.out);
  EXPECT_FALSE(dir.exists("out.txt"));
}

// The default item file lies beside the executable found along PATH.
TEST_F(RunTest, DefaultItemFileBesideTheExecutable) {
  dir.write("work/a.dat", crlf("\"i\",\"NAME\",\"MEM1\"\n\"D\",\"Ann\",\"memo\"\n"));
  // This file just has to be found by name. It is empty and gets no execute permission from write,
  // so the search must not ask for either.
  dir.write("bin/lumarin", "");
  RunOptions options;
  options.env["PATH"] = dir.file("bin");
  // The working folder differs from the one on PATH, so an item file looked for in the working
  // folder would not be found.
  options.cwd = dir.file("work");
  RunResult r = run_lumarin_exe({"a.dat", "out.txt", "/i"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgItemOpen, dir.file("bin/lumarin.ITM")), r.out);

  dir.write("bin/lumarin.ITM", crlf("NAME\n"));
  r = run_lumarin_exe({"a.dat", "out.txt", "/i"}, options);
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(1), r.out);
  // The item file lists NAME alone, so the MEM1 value memo is left out and Ann is followed
  // directly by the empty separator line.
  EXPECT_BYTES(crlf("Ann\n\n"), dir.read("work/out.txt"));

  // ... and the text file may not be that item file either
  r = run_lumarin_exe({"a.dat", "../bin/lumarin.ITM", "/i"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, "../bin/lumarin.ITM"), r.out);
  EXPECT_BYTES(crlf("NAME\n"), dir.read("bin/lumarin.ITM"));
}

// The program stored as "Lumarin" beside "LUMARIN.itm": the item file is opened case-blind,
// and the message names the path made of the name searched for.
TEST_F(RunTest, DefaultItemFileWhateverItsSpelling) {
  dir.write("work/a.dat", crlf("\"i\",\"NAME\",\"MEM1\"\n\"D\",\"Ann\",\"memo\"\n"));
  dir.write("bin/Lumarin", "");
  RunOptions options;
  options.env["PATH"] = dir.file("bin");
  options.cwd = dir.file("work");
  RunResult r = run_lumarin_exe({"a.dat", "out.txt", "/i"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgItemOpen, dir.file("bin/lumarin.ITM")), r.out);

  dir.write("bin/LUMARIN.itm", crlf("NAME\n"));
  r = run_lumarin_exe({"a.dat", "out.txt", "/i"}, options);
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(crlf("Ann\n\n"), dir.read("work/out.txt"));

  // The item file was searched for as lumarin.ITM and the text file is typed as LUMARIN.itm. The
  // refusal must rest on both being one file.
  r = run_lumarin_exe({"a.dat", "../bin/LUMARIN.itm", "/i"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(crlf("NAME\n"), dir.read("bin/LUMARIN.itm"));
}

// An item file name that only the text file's creation makes real (the text file's own
// name, a link to it) is refused once both are open, and the new text file goes again.
// An item file name that only the text file would make real does not open: the item file
// is opened first.
TEST_F(RunTest, ItemFileThatOnlyTheTextFileWouldMakeIsNotFound) {
  dir.write("a.dat", kMemoData);
  // The link points to a file that does not exist yet. Opening it for reading fails now but would
  // succeed as soon as new.txt was created, so the result depends on which file is opened first.
  ASSERT_EQ(0, ::symlink("new.txt", dir.file("dangling").c_str()));
  for (const char* item : {"new.txt", "dangling", "./new.txt"}) {
    SCOPED_TRACE(item);
    RunResult r = run({"a.dat", "new.txt", std::string("/i") + item});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message(kMsgItemOpen, item), r.out);
    EXPECT_FALSE(dir.exists("new.txt"));
  }
}

TEST_F(RunTest, ConvertsAndReports) {
  dir.write("a.dat", kMemoData);
  RunResult r = run({"a.dat", "out.txt"});
  EXPECT_EQ(0, r.status);
  // The count covers the two D lines and leaves out the header line.
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES(crlf("abc\n\ndef\n\n"), dir.read("out.txt"));
}

TEST_F(RunTest, Separators) {
  dir.write("a.dat", kMemoData);
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // By default an empty line follows each record; /s drops it and -sEND puts a line END in its
  // place. In the last case the later /S cancels the earlier /sEND, and the case of the letter
  // does not matter.
  for (const auto& c : std::vector<Case>{{{}, "abc\n\ndef\n\n"},
                                         {{"/s"}, "abc\ndef\n"},
                                         {{"-sEND"}, "abc\nEND\ndef\nEND\n"},
                                         {{"/sEND", "/S"}, "abc\ndef\n"}}) {
    std::vector<std::string> args = {"a.dat", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES(report(2), r.out);
    EXPECT_BYTES(crlf(c.text), dir.read("out.txt"));
  }
}

// The road of one record, in TAB columns and in spaces.
TEST_F(RunTest, ColumnsWithTabsOrSpaces) {
  dir.write("a.dat", sjis(crlf("\"i\",\"NAME\",\"TEL1\",\"MEM1\"\n"
                               "\"D\",\"サンプル\",\"00-0000-0000\",\"abc\"\n")));
  dir.write("items.itm", crlf("NAME\nTEL1\nMEM1\n"));
  // Each item moves one column to the right: NAME has no indent, TEL1 one step and MEM1 two. A
  // step is one TAB or eight spaces, so abc stands after two TABs or sixteen spaces.
  const std::string tabs = sjis(crlf("サンプル\n\t00-0000-0000\n\t\tabc\n\n"));
  const std::string spaces = sjis(crlf("サンプル\n        00-0000-0000\n                abc\n\n"));
  // /x is an unknown option, so it leaves the default TAB columns in place. /tab and -T both
  // switch to spaces.
  for (const auto& [option, text] : std::vector<std::pair<std::string, std::string>>{
           {"/x", tabs}, {"/tab", spaces}, {"-T", spaces}}) {
    RunResult r = run({"a.dat", "out.txt", "/Iitems.itm", option});
    EXPECT_EQ(0, r.status) << option;
    EXPECT_BYTES(report(1), r.out);
    EXPECT_BYTES(text, dir.read("out.txt")) << option;
  }
}

TEST_F(RunTest, DataFormatCopiesTheHeaderLine) {
  dir.write("a.dat", kMemoData);
  RunResult r = run({"a.dat", "out.txt", "/dx"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(2), r.out);
  const std::string header = crlf("\"i\",\"MEM1\"\n");
  // Just the beginning is compared, so the form of the record lines is left open. If the text is
  // shorter than the header, substr returns what there is and the comparison fails without an
  // exception.
  EXPECT_BYTES(header, dir.read("out.txt").substr(0, header.size()));
}

TEST_F(RunTest, UnknownOptionsAreIgnored) {
  dir.write("a.dat", kMemoData);
  // /help is not taken for /h: the usage screen would have ended the run without a text file.
  RunResult r = run({"/help", "a.dat", "out.txt", "/x", "/"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES(crlf("abc\n\ndef\n\n"), dir.read("out.txt"));
}

TEST_F(RunTest, AbsolutePathsAndEndOfOptions) {
  dir.write("-in.dat", kMemoData);
  // An absolute path starts with a slash just as an option does. Both paths have to count as file
  // names while /t between them stays an option.
  RunResult r = run({dir.file("-in.dat"), "/t", dir.file("out.txt")});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES(crlf("abc\n\ndef\n\n"), dir.read("out.txt"));

  // After -- a leading dash no longer marks an option, so both names are files. The /s before it
  // still applies, which is why the text has no empty lines.
  r = run({"/s", "--", "-in.dat", "-out.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(2), r.out);
  EXPECT_BYTES(crlf("abc\ndef\n"), dir.read("-out.txt"));
}

TEST_F(RunTest, WriteErrorEndsWithStatus1) {
  dir.write("a.dat", kMemoData);
  // /dev/full opens like any file, but writing to it fails with "no space left". The few bytes
  // here fail when the buffer is written out at the end, so the error comes after the report.
  RunResult r = run({"a.dat", "/dev/full"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(report(2) + kMsgBufioWrite, r.out);
}

// However many blocks fail, the failure is shown once.
TEST_F(RunTest, ManyFailedBlocksShowOneMessage) {
  constexpr int kRecords = 200000;
  std::string data = "\"i\",\"MEM1\"\r\n";
  for (int i = 0; i < kRecords; ++i) data += "\"D\",\"record " + std::to_string(i) + "\"\r\n";
  dir.write("a.dat", data);
  RunResult r = run({"a.dat", "/dev/full"});
  EXPECT_EQ(1, r.status);
  // The order is the reverse of the short run's. At 12 bytes or more per record the text passes 2
  // MB, so a block fails during the conversion and its message comes before the report.
  EXPECT_BYTES(kMsgBufioWrite + report(kRecords), r.out);
}

TEST_F(RunTest, ReadErrorEndsWithStatus1) {
  // /proc/self/mem can be opened, but reading it from offset 0 fails because nothing is mapped
  // there. This gives a read error after a successful open.
  RunResult r = run({"/proc/self/mem", "out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(std::string(kMsgBufioRead) + report(0), r.out);
  EXPECT_BYTES("", dir.read("out.txt"));
}

// The count is not 16-bit.
TEST_F(RunTest, CountsPast32767Records) {
  // A signed 16-bit counter would show 40000 as 40000 - 65536 = -25536.
  constexpr int kRecords = 40000;
  std::string data = "\"i\",\"MEM1\"\r\n";
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    data += "\"D\",\"x\"\r\n";
    text += "x\r\n\r\n";
  }
  dir.write("a.dat", data);
  RunResult r = run({"a.dat", "out.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(kRecords), r.out);
  EXPECT_EQ(text, dir.read("out.txt"));
}

// Without a terminal there is no keyboard: ESC bytes on standard input abort nothing.
TEST_F(RunTest, NoTerminalNoAbort) {
  dir.write("a.dat", kMemoData);
  RunOptions options;
  options.stdinBytes = "\x1b\x1b\x1b\n";
  RunResult r = run({"a.dat", "out.txt"}, options);
  EXPECT_EQ(0, r.status);
  // The full count shows that the run went through both records and did not stop at an ESC.
  EXPECT_BYTES(report(2), r.out);
}

}  // namespace
