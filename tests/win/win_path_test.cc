// The DOS path rules of the default item file search, in process: drive letters, rooted
// paths, UNC roots, both separators, and second bytes that look like a backslash.
#include <string>

#include "driver/itempath.h"
#include "host/fs.h"
#include "host/path.h"
#include "testutil.h"

// Calls the path and folder functions directly and compares their results with fixed tables. The
// tests follow the steps of the search: measuring a path's root, turning the program's path into
// that of its item file, and finding the program's entry in a folder. Paths are code page 932
// bytes, so lengths count bytes, not characters. A UNC root takes in the server, the share and the
// separator after it: 2 + 6 + 1 + 5 + 1 = 15, or 14 where the path ends at the share.
TEST(WinPath, RootLengths) {
  struct Case {
    std::string path;
    std::size_t root;
  } cases[] = {
      {"C:\\", 3},
      {"c:/x", 3},
      {"C:\\a\\b", 3},
      {"C:", 0},  // the current directory of C:, not its root
      {"C:a", 0},
      {"\\a", 0},  // rooted, but on no drive yet
      {"a\\b", 0},
      {"", 0},
      {"\\\\server\\share\\a", 15},
      {"\\\\server\\share", 14},
      {"//server/share/a", 15},
      {"\\\\server", 0},
      {"\\\\\\share", 0},
      {"\\\\" + sjis("表") + "\\" + sjis("ソ") + "\\a", 8},  // 0x5C second bytes inside
  };
  for (const Case& c : cases) EXPECT_EQ(c.root, path_root_length(c.path)) << utf8(c.path);
}

TEST(WinPath, DerivedPathsAreAbsoluteWithBackslashes) {
  const std::string here = fs_current_dir();
  ASSERT_GE(here.size(), 3u);
  // Relative and drive-only paths resolve against the directory the test runs in, so their
  // expected values are built from it.
  const std::string drive = here.substr(0, 2);
  const std::string hereDir = here.back() == '\\' ? here : here + "\\";
  const std::string table = sjis("表");  // 0x95 0x5C
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"C:\\a\\Lumarin.EXE", "C:\\a\\Lumarin.ITM"},
      {"C:/a/b/../Lumarin.exe", "C:\\a\\Lumarin.ITM"},
      {"C:\\..\\..\\Lumarin.EXE", "C:\\Lumarin.ITM"},
      {"C:\\a\\" + table + "\\Lumarin.EXE", "C:\\a\\" + table + "\\Lumarin.ITM"},
      {"C:\\a\\" + table + "\\..\\Lumarin.EXE", "C:\\a\\Lumarin.ITM"},
      {"\\" + table + "\\Lumarin.EXE", drive + "\\" + table + "\\Lumarin.ITM"},
      {"Lumarin.EXE", hereDir + "Lumarin.ITM"},
      {".\\x\\..\\Lumarin.EXE", hereDir + "Lumarin.ITM"},
      {drive + "Lumarin.EXE", hereDir + "Lumarin.ITM"},  // the drive's current directory
  };
  // A ".." at the root stays there, so "C:\..\..\Lumarin.EXE" still gives "C:\Lumarin.ITM".
  for (const Case& c : cases) {
    std::string store = "unchanged";
    EXPECT_TRUE(derive_item_path(c.path, kItemExtension, store)) << utf8(c.path);
    EXPECT_BYTES(c.expected, store) << utf8(c.path);
  }
  std::string store = "unchanged";
  // A path that already has the item extension, in either case, would name itself; the call fails
  // and leaves the output alone.
  EXPECT_FALSE(derive_item_path("C:\\a\\Lumarin.itm", kItemExtension, store));
  EXPECT_EQ("unchanged", store);
}

TEST(WinPath, OnlyPlainNamesAreLookedFor) {
  TempDir dir;
  dir.write("Lumarin.EXE", "");
  // The result is the spelling asked for, not the one on disk.
  EXPECT_EQ("LUMARIN.exe", fs_find_entry_caseblind(dir.path(), "LUMARIN.exe"));
  EXPECT_EQ("Lumarin.EXE", fs_find_entry_caseblind(dir.path() + "\\", "Lumarin.EXE"));
  // Windows would expand * and ? in a search and match the file, so such names must be turned down
  // beforehand, like those with a folder or drive.
  for (const char* pattern : {"*.EXE", "Lumarin.?XE", "x\\Lumarin.EXE", "", "C:Lumarin.EXE"}) {
    EXPECT_EQ("", fs_find_entry_caseblind(dir.path(), pattern)) << pattern;
  }
}

TEST(WinPath, AFolderNamedLikeTheProgramIsNotIt) {
  TempDir dir;
  // Writing a file beneath it makes Lumarin.EXE a folder.
  dir.write("a/Lumarin.EXE/inside", "");
  dir.write("b/LUMARIN.exe", "");
  // Starts as junk so that the empty value below must come from the calls.
  std::string linkDir = "junk";
  EXPECT_FALSE(fs_find_program_entry(dir.file("a"), "Lumarin.EXE", linkDir));
  EXPECT_TRUE(fs_find_program_entry(dir.file("b"), "Lumarin.EXE", linkDir));
  EXPECT_EQ("", linkDir);
  EXPECT_FALSE(fs_find_program_entry(dir.file("b"), "*.EXE", linkDir));
}
