// Lumarin.exe end to end on the rules that are Windows' own: names in UTF-16 and code
// page 932, the DOS search for Lumarin.ITM, file identity, text-mode bytes, messages.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/convert.h"
#include "host/messages.h"
#include "testutil.h"
#include "win/winutil.h"

namespace {

const std::string kData = crlf(
    "\"i\",\"NAME\",\"TEL1\",\"MEM1\"\n"
    "\"D\",\"Sample\",\"00-0000-0000\",\"abc\"\n");
const std::string kItems = crlf("NAME\nTEL1\n");
// kData through kItems, and with MEM1 only (no item file).
const std::string kTextWithItems = crlf("Sample\n\t00-0000-0000\n\n");
const std::string kTextMemoOnly = crlf("abc\n\n");

// The folder `dir` + "\" + `name`, spelled the way the system spells found paths.
std::string backslashed(const std::string& path) {
  std::string out = path;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;  // a second byte may be 0x5C and stays as it is
    } else if (c == '/') {
      out[i] = '\\';
    }
  }
  return out;
}

class WinRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = backslashed(dir.path()) + "\\" + sjis("表");  // 0x95 0x5C
    ASSERT_TRUE(CreateDirectoryW(widen(home).c_str(), nullptr));
    exe = home + "\\Lumarin.exe";
    ASSERT_TRUE(CopyFileW(widen(lumarin_exe()).c_str(), widen(exe).c_str(), FALSE));
    dir.write("work/in.dat", kData);
  }

  RunOptions in_work(const std::string& path) const {
    RunOptions options;
    options.exe = exe;
    options.cwd = dir.file("work");
    // Wine reads PATH from the child's own environment, not from the Unix one.
    options.env["PATH"] = path;
    return options;
  }

  TempDir dir;
  std::string home;  // <temp>\表, where Lumarin.exe lies
  std::string exe;
};

}  // namespace

TEST_F(WinRun, ItemFileBesideTheProgramFoundThroughPath) {
  write_file(home + "\\Lumarin.ITM", kItems);
  // A relative PATH entry and one after an empty entry are found as well.
  for (const std::string& path : {home, ";" + home + "\\", "..\\" + sjis("表")}) {
    RunResult r = run_lumarin_exe({"in.dat", "out.txt", "/i"}, in_work(path));
    EXPECT_EQ(0, r.status) << utf8(path) << ": " << utf8(r.out);
    EXPECT_BYTES(report(1), r.out) << utf8(path);
    EXPECT_BYTES(kTextWithItems, dir.read("work/out.txt")) << utf8(path);
  }
}

TEST_F(WinRun, ItemFileBesideTheProgramInTheCurrentDirectory) {
  write_file(home + "\\Lumarin.ITM", kItems);
  write_file(home + "\\in.dat", kData);
  RunOptions options = in_work("");
  options.cwd = home;
  options.env["PATH"] = "\x01unset";
  RunResult r = run_lumarin_exe({"-I", "in.dat", "out.txt"}, options);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(kTextWithItems, read_file(home + "\\out.txt"));
}

TEST_F(WinRun, MissingItemFileIsNamedInTheSearchedSpelling) {
  RunResult r = run_lumarin_exe({"in.dat", "out.txt", "/i"}, in_work(home));
  const std::string expected = home + "\\Lumarin.ITM";
  EXPECT_NE(std::string::npos, r.out.find("\x95\x5C\\Lumarin.ITM")) << utf8(r.out);
  EXPECT_BYTES(message(kMsgItemOpen, expected), r.out);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", dir.read("work/out.txt"));
}

TEST_F(WinRun, ProgramNotFoundAnywhere) {
  RunResult r = run_lumarin_exe({"in.dat", "out.txt", "/i"}, in_work(dir.file("work")));
  EXPECT_BYTES(message(kMsgExeNotFound, "EXE"), r.out);
  EXPECT_EQ(1, r.status);
}

TEST_F(WinRun, TextFileThatIsAnInputIsRefusedUnderAnySpelling) {
  dir.write("work/sub/keep.txt", "");
  dir.write("work/items.itm", kItems);
  const std::string work = backslashed(dir.file("work"));
  ASSERT_TRUE(CreateHardLinkW(widen(work + "\\hard.dat").c_str(), widen(work + "\\in.dat").c_str(),
                              nullptr));
  const std::vector<std::string> sameAsData = {
      "IN.DAT",          ".\\in.dat",      "sub\\..\\in.dat", "sub/../In.Dat",
      work + "\\in.dat", work + "/IN.dat", "hard.dat",
  };
  for (const std::string& text : sameAsData) {
    RunResult r = run_lumarin_exe({"in.dat", text}, in_work(""));
    EXPECT_BYTES(message(kMsgTextOpen, text), r.out) << text;
    EXPECT_EQ(1, r.status) << text;
    EXPECT_BYTES(kData, dir.read("work/in.dat")) << text;
  }
  RunResult item = run_lumarin_exe({"in.dat", "ITEMS.ITM", "/iitems.itm"}, in_work(""));
  EXPECT_BYTES(message(kMsgTextOpen, "ITEMS.ITM"), item.out);
  EXPECT_BYTES(kItems, dir.read("work/items.itm"));

  // Another file on the same volume is no input.
  RunResult other = run_lumarin_exe({"in.dat", "sub\\out.txt"}, in_work(""));
  EXPECT_EQ(0, other.status) << utf8(other.out);
  EXPECT_BYTES(kTextMemoOnly, dir.read("work/sub/out.txt"));
}

TEST_F(WinRun, EveryArgumentBeginningWithSlashIsAnOption) {
  // "/tmp" would be a file name on POSIX; here it is an unknown option, ignored.
  RunResult r = run_lumarin_exe({"in.dat", "/tmp/out.txt"}, in_work(""));
  EXPECT_BYTES(kMsgParamCount, r.out);
  EXPECT_EQ(2, r.status);
  RunResult named = run_lumarin_exe({"in.dat", "out.txt", "/tmp/x"}, in_work(""));
  EXPECT_EQ(0, named.status) << utf8(named.out);
  EXPECT_FALSE(dir.exists("work/tmp"));
}

TEST_F(WinRun, RedirectedMessagesAreShiftJisWithCrLf) {
  RunResult r = run_lumarin_exe({"in.dat", "out.txt"}, in_work(""));
  EXPECT_BYTES(crlf(report(1)), r.rawOut);
  RunResult refused = run_lumarin_exe({"in.dat"}, in_work(""));
  EXPECT_BYTES(crlf(kMsgParamCount), refused.rawOut);
}

TEST_F(WinRun, NamesThatCodePage932LacksStillOpen) {
  // ä and ö have no form in code page 932; the UTF-16 name opens the file, and messages
  // show what code page 932 can show of it.
  const std::wstring data = L"d\u00E4t\u00F6.dat";
  const std::wstring text = L"t\u00E4xt.txt";
  HANDLE file = CreateFileW((widen(backslashed(dir.file("work"))) + L"\\" + data).c_str(),
                            GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD put = 0;
  WriteFile(file, kData.data(), static_cast<DWORD>(kData.size()), &put, nullptr);
  CloseHandle(file);
  RunResult r = run_lumarin_wide({data, text}, in_work(""));
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(report(1), r.out);
  const std::wstring written = widen(backslashed(dir.file("work"))) + L"\\" + text;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(written.c_str()));

  const std::wstring items = L"\u00E4tems.itm";
  write_file(dir.file("work/items.itm"), kItems);
  ASSERT_TRUE(MoveFileW((widen(backslashed(dir.file("work"))) + L"\\items.itm").c_str(),
                        (widen(backslashed(dir.file("work"))) + L"\\" + items).c_str()));
  RunResult withItems = run_lumarin_wide({data, text, L"/i" + items}, in_work(""));
  EXPECT_EQ(0, withItems.status) << utf8(withItems.out);
  EXPECT_BYTES(report(1), withItems.out);

  RunResult missing = run_lumarin_wide({L"m\u00E4ssing.dat", text}, in_work(""));
  EXPECT_BYTES(message(kMsgDataOpen, "m?ssing.dat"), missing.out) << "never a look-alike 'a'";
}

TEST_F(WinRun, BlockBoundaryCrAndCtrlZ) {
  // A record whose CR LF is cut by the 60000-byte block boundary, then one ended by
  // Ctrl-Z with nothing after it, then bytes after the Ctrl-Z that are no data.
  std::string data = crlf("\"i\",\"MEM1\"\n");
  const std::string open = "\"D\",\"";
  const std::size_t fill = 60000 - 1 - data.size() - open.size() - 1;  // CR at byte 59999
  data += open + std::string(fill, 'x') + "\"\r\n";
  ASSERT_EQ('\r', data[59999]);
  ASSERT_EQ('\n', data[60000]);
  data += "\"D\",\"y\"\r";  // a lone CR before the Ctrl-Z
  data +=
      "\x1A"
      "\"D\",\"after\"\r\n";  // never read
  dir.write("work/block.dat", data);

  RunResult r = run_lumarin_exe({"block.dat", "out.txt"}, in_work(""));
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(report(2), r.out);
  const std::string text = dir.read("work/out.txt");
  EXPECT_EQ(std::string::npos, text.find("\r\r\n"));
  EXPECT_EQ(std::string::npos, text.find("after"));

  // Byte for byte what the engine makes of the same bytes in memory.
  reset_engine();
  std::string expected;
  EXPECT_EQ(2, convert_memory(nullptr, data, expected));
  EXPECT_BYTES(expected, text);
}

// CTest runs this suite a second time under a Japanese locale, where Wine's ANSI code page
// is 932 (1252 otherwise): the UTF-16 command line keeps 表 whole under both, and the
// expected bytes are the same.
TEST_F(WinRun, NamesWithA5CSecondByteUnderEitherAnsiCodePage) {
  if (const char* wanted = std::getenv("LUMARIN_ANSI_CODE_PAGE")) {
    ASSERT_EQ(static_cast<UINT>(std::atoi(wanted)), GetACP()) << "the locale did not take";
  }
  write_file(home + "\\Lumarin.ITM", kItems);
  write_file(home + "\\" + sjis("表.dat"), kData);
  RunOptions options = in_work(home);
  options.cwd = home;
  RunResult r = run_lumarin_exe({sjis("表.dat"), sjis("表.txt"), "/i", "/s" + sjis("表")}, options);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(report(1), r.out);
  EXPECT_BYTES(crlf("Sample\n\t00-0000-0000\n") + sjis("表") + "\r\n",
               read_file(home + "\\" + sjis("表.txt")));
  RunResult missing = run_lumarin_exe({sjis("無い表.dat"), "x.txt"}, options);
  EXPECT_BYTES(message(kMsgDataOpen, sjis("無い表.dat")), missing.out);
}

// The data-file guard, the item file opened first, and a UTF-8 data file, through the
// Windows services beneath them.
TEST_F(WinRun, MistakesCostNoData) {
  const RunOptions options = in_work(home);
  ASSERT_EQ(0, run_lumarin_exe({"in.dat", "out.txt"}, options).status);
  // The names swapped, under another spelling too.
  for (const char* text : {"in.dat", "IN.DAT"}) {
    RunResult r = run_lumarin_exe({"out.txt", text}, options);
    EXPECT_EQ(1, r.status) << text;
    EXPECT_BYTES(message(kMsgTextIsData, text), r.out);
    EXPECT_BYTES(kData, dir.read("work/in.dat"));
  }
  RunResult r = run_lumarin_exe({"in.dat", "new.txt", "/inone.itm"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgItemOpen, "none.itm"), r.out);
  EXPECT_FALSE(dir.exists("work/new.txt"));

  dir.write("work/utf8.dat", "\"i\",\"MEM1\"\r\n\"D\",\"山田〜 é\"\r\n");
  r = run_lumarin_exe({"utf8.dat", "new.txt"}, options);
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(replaced_line(1) + report(1), r.out);
  EXPECT_BYTES(crlf(sjis("山田～ ") + bytes({0x81, 0xAC}) + "\n\n"), dir.read("work/new.txt"));
}
