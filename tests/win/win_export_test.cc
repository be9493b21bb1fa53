// Exports on Windows: one file per entry into a folder, renamed over the old ones and left
// alone when unchanged, notes named from their memo in UTF-16, and --tz with fixed offsets
// only (Windows has no zone files).
#include <windows.h>

#include <set>
#include <string>

#include "host/messages.h"
#include "testutil.h"
#include "win/winutil.h"

namespace {

// Runs the program on one small data set and checks the files, the message and the exit status of
// its exports. The tests share only this data: each writes it as in.dat into its own temporary
// folder, so they can run in any order. The four "D" lines are two cards, one appointment and one
// memo, and each export picks the kinds it can hold.
const std::string kData =
    crlf(sjis("\"i\",\"NAME\",\"TEL1\"\n"
              "\"D\",\"見本\",\"090-0000-0000\"\n"
              "\"D\",\"例\",\"03-0000-0000\"\n"
              "\"i\",\"TIM1\",\"MEM1\"\n"
              "\"D\",\"199403251000\",\"会議\"\n"
              "\"i\",\"MEM1\"\n"
              "\"D\",\"表計算のメモ\"\n"));

// The names come back sorted, whatever order the system lists them in, and a folder that can't be
// listed gives an empty set.
std::set<std::wstring> entries(const std::string& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((widen(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A path whose attributes can't be read gives the zero time.
FILETIME written_at(const std::string& path) {
  FILETIME time = {};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) {
    time = data.ftLastWriteTime;
  }
  return time;
}

TEST(WinExport, FolderOfCardsStaysAsItWas) {
  TempDir dir;
  dir.write("in.dat", kData);
  const std::string folder = dir.file("book");
  RunResult r = run_lumarin_exe({dir.file("in.dat"), folder + "\\", "--vcard"});
  ASSERT_EQ(0, r.status) << r.out;
  // The report counts all four records, although only the two cards become files.
  EXPECT_BYTES(report(4), r.out);
  const std::set<std::wstring> names = entries(folder);
  ASSERT_EQ(2u, names.size());
  // The set is ordered by file name, not by record, so the cards are joined and searched as one
  // text.
  std::string first;
  for (const std::wstring& name : names) {
    EXPECT_EQ(L".vcf", name.substr(name.size() - 4));
    first += read_file(folder + "\\" + narrow(name));
  }
  EXPECT_NE(std::string::npos, first.find("TEL;TYPE=CELL:090-0000-0000\r\n")) << first;
  const std::string one = folder + "\\" + narrow(*names.begin());
  const FILETIME before = written_at(one);
  // Longer than the usual clock tick of about 16 ms, so a rewritten file would show a later time.
  Sleep(20);
  r = run_lumarin_exe({dir.file("in.dat"), folder, "--vcard"});
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ(names, entries(folder));
  const FILETIME after = written_at(one);
  EXPECT_EQ(0, CompareFileTime(&before, &after));

  // JSON Lines has no folder form.
  r = run_lumarin_exe({dir.file("in.dat"), folder, "--json"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, folder), r.out);
}

TEST(WinExport, NotesAreNamedInUtf16) {
  TempDir dir;
  dir.write("in.dat", kData);
  ASSERT_EQ(0, run_lumarin_exe({dir.file("in.dat"), dir.file("notes") + "\\", "--notes"}).status);
  const std::set<std::wstring> names = entries(dir.file("notes"));
  // Comparing the whole set also proves that the cards and the appointment leave no file here.
  EXPECT_EQ(std::set<std::wstring>{L"\u8868\u8A08\u7B97\u306E\u30E1\u30E2.md"}, names);
}

TEST(WinExport, ZonesAreFixedOffsets) {
  TempDir dir;
  dir.write("in.dat", kData);
  RunResult r = run_lumarin_exe({dir.file("in.dat"), dir.file("cal.ics"), "--ical", "--tz=+09:00"});
  ASSERT_EQ(0, r.status) << r.out;
  // 10:00 at +09:00 is 01:00 in UTC, on the same day.
  EXPECT_NE(std::string::npos, dir.read("cal.ics").find("DTSTART:19940325T010000Z\r\n"));
  r = run_lumarin_exe({dir.file("in.dat"), dir.file("cal2.ics"), "--ical", "--tz=Asia/Tokyo"});
  EXPECT_EQ(2, r.status);
  EXPECT_BYTES(message(kMsgUnknownOption, "--tz=Asia/Tokyo"), r.out);
  // The option is refused before the output file is created.
  EXPECT_FALSE(dir.exists("cal2.ics"));
}

}  // namespace
