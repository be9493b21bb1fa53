#include "driver/itempath.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/fs.h"
#include "testutil.h"

namespace {

// Every test may move the current directory and change PATH; both are put back.
class ItemPath : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedCwd_ = fs_current_dir();
    ASSERT_FALSE(savedCwd_.empty());
    if (const char* p = std::getenv("PATH")) savedPath_ = p;
  }
  void TearDown() override {
    EngineTest::TearDown();
    EXPECT_EQ(0, ::chdir(savedCwd_.c_str()));
    if (savedPath_) {
      ::setenv("PATH", savedPath_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

  static void cd(const std::string& dir) { ASSERT_EQ(0, ::chdir(dir.c_str())) << dir; }
  static void set_path(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
  // The temp folder as the system spells it (TMPDIR may run through a symlink).
  static std::string real(const TempDir& dir) {
    char buf[PATH_MAX];
    return ::realpath(dir.path().c_str(), buf) ? buf : dir.path();
  }
  static void mkdir(const TempDir& dir, const std::string& name) {
    ASSERT_EQ(0, ::mkdir(dir.file(name).c_str(), 0755)) << name;
  }

  std::string found_as(const std::string& name = kExeName) {
    std::string store = "junk";
    if (!find_on_path(name, store)) {
      EXPECT_EQ("", store) << "a failed search leaves the store empty";
      return "<none>";
    }
    return store;
  }

 private:
  std::string savedCwd_;
  std::optional<std::string> savedPath_;
};

}  // namespace

TEST_F(ItemPath, CurrentDirectoryWinsOverPath) {
  TempDir t;
  t.write("here/lumarin", "");
  t.write("bin/lumarin", "");
  cd(t.file("here"));
  set_path(t.file("bin"));
  EXPECT_EQ(real(t) + "/here/lumarin", found_as());
}

TEST_F(ItemPath, LeftmostPathDirectoryWins) {
  TempDir t;
  t.write("a/lumarin", "");
  t.write("b/lumarin", "");
  mkdir(t, "none");
  cd(t.path());
  set_path(t.file("none") + ":" + t.file("b") + ":" + t.file("a"));
  EXPECT_EQ(t.file("b") + "/lumarin", found_as());
}

TEST_F(ItemPath, PathEntriesStandAsWritten) {
  TempDir t;
  t.write("bin/lumarin", "");
  mkdir(t, "work");
  cd(t.file("work"));
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {t.file("bin") + "/", t.file("bin") + "/lumarin"},         // no second "/"
      {t.file("bin") + "//", t.file("bin") + "//lumarin"},       // not normalised
      {"../bin", "../bin/lumarin"},                              // relative, kept relative
      {"::" + t.file("bin") + ":", t.file("bin") + "/lumarin"},  // empty entries skipped
      {"", "<none>"},
      {":::", "<none>"},
      {t.file("nosuchdir"), "<none>"},
  };
  for (const Case& c : cases) {
    set_path(c.path);
    EXPECT_EQ(c.expected, found_as()) << "PATH=" << c.path;
  }
  ::unsetenv("PATH");
  EXPECT_EQ("<none>", found_as());
}

TEST_F(ItemPath, NamesMatchCaseBlindButNotOtherNames) {
  TempDir t;
  for (const char* other : {"lumarin2", "lumarin.exe", "xlumarin", "lumari", "Lumarin.EXE"}) {
    t.write(std::string("others/") + other, "");
  }
  t.write("mixed/Lumarin", "");
  t.write("upper/LUMARIN", "");
  t.write("both/Lumarin", "");
  t.write("both/lumarin", "");
  cd(t.path());
  set_path(t.file("others"));
  EXPECT_EQ("<none>", found_as());
  // The found path is the directory and the name searched for, whatever the spelling.
  set_path(t.file("others") + ":" + t.file("mixed"));
  EXPECT_EQ(t.file("mixed") + "/lumarin", found_as());
  set_path(t.file("upper"));
  EXPECT_EQ(t.file("upper") + "/lumarin", found_as());
  set_path(t.file("both"));
  EXPECT_EQ(t.file("both") + "/lumarin", found_as());
  cd(t.file("mixed"));
  EXPECT_EQ(real(t) + "/mixed/lumarin", found_as());
}

// What counts as the program: no directory, and a symbolic link stands for the file it
// finally leads to, whose directory the found path then names.
TEST_F(ItemPath, DirectoriesAreSkippedAndLinksFollowed) {
  TempDir t;
  const std::string r = real(t);
  t.write("real/lumarin", "");
  t.write("real2/lumarin", "");
  mkdir(t, "dir");
  mkdir(t, "dir/lumarin");
  mkdir(t, "abs");
  mkdir(t, "rel");
  mkdir(t, "chain");
  mkdir(t, "other");
  mkdir(t, "todir");
  mkdir(t, "dangling");
  mkdir(t, "mixed");
  mkdir(t, "mixed/LUMARIN");
  t.write("mixed/lumarin.x", "");
  ASSERT_EQ(0, ::symlink("lumarin.x", t.file("mixed/Lumarin").c_str()));
  ASSERT_EQ(0, ::symlink(t.file("real/lumarin").c_str(), t.file("abs/lumarin").c_str()));
  ASSERT_EQ(0, ::symlink("../real/lumarin", t.file("rel/lumarin").c_str()));
  ASSERT_EQ(0, ::symlink("../rel/lumarin", t.file("chain/Lumarin").c_str()));
  ASSERT_EQ(0, ::symlink("../real2/lumarin", t.file("other/lumarin-1.0").c_str()));
  ASSERT_EQ(0, ::symlink("lumarin-1.0", t.file("other/lumarin").c_str()));
  ASSERT_EQ(0, ::symlink("../dir/lumarin", t.file("todir/lumarin").c_str()));
  ASSERT_EQ(0, ::symlink("../gone/lumarin", t.file("dangling/lumarin").c_str()));
  cd(t.path());
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {t.file("dir"), "<none>"},
      {t.file("dir") + ":" + t.file("real"), t.file("real") + "/lumarin"},
      {t.file("abs"), r + "/real/lumarin"},
      {"rel", r + "/real/lumarin"},  // relative link in a relative PATH entry
      {t.file("chain"), r + "/real/lumarin"},
      {t.file("other"), r + "/real2/lumarin"},  // the searched name, not the target's
      {t.file("todir") + ":" + t.file("dangling"), "<none>"},
      {t.file("mixed"), r + "/mixed/lumarin"},  // the directory spelling passed over
  };
  for (const Case& c : cases) {
    set_path(c.path);
    EXPECT_EQ(c.expected, found_as()) << "PATH=" << c.path;
  }
  // The current directory: its directory of that name is no program either.
  cd(t.file("dir"));
  set_path(t.file("real"));
  EXPECT_EQ(t.file("real") + "/lumarin", found_as());
  cd(t.file("rel"));
  set_path(t.file("real2"));
  EXPECT_EQ(r + "/real/lumarin", found_as());
}

TEST_F(ItemPath, StoreMayHoldTheName) {
  TempDir t;
  t.write("bin/lumarin", "");
  cd(t.path());
  set_path(t.file("bin"));
  std::string store = kExeName;
  ASSERT_TRUE(find_on_path(store, store));
  EXPECT_EQ(t.file("bin") + "/lumarin", store);
  ASSERT_TRUE(derive_item_path(store, kItemExtension, store));
  EXPECT_EQ(real(t) + "/bin/lumarin.ITM", store);
}

TEST_F(ItemPath, DerivesAbsoluteResolvedPaths) {
  TempDir t;
  t.write("x/y/lumarin", "");
  cd(t.file("x/y"));
  const std::string here = real(t) + "/x/y";
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/a/b/lumarin", "/a/b/lumarin.ITM"},
      {"/a/./b/../c/lumarin", "/a/c/lumarin.ITM"},
      {"/a//b/lumarin", "/a/b/lumarin.ITM"},
      {"/../../lumarin", "/lumarin.ITM"},
      {"/a/lumarin.exe", "/a/lumarin.ITM"},
      {"/a/x.tar.gz", "/a/x.tar.ITM"},
      {"/a/lumarin.", "/a/lumarin.ITM"},
      {"/a.d/lumarin", "/a.d/lumarin.ITM"},  // a dot in a directory is no extension
      {"/a/.lumarin", "/a/.lumarin.ITM"},    // nor the dot of a hidden name
      {"/a/..lumarin.x", "/a/..lumarin.ITM"},
      {"lumarin", here + "/lumarin.ITM"},
      {"./lumarin", here + "/lumarin.ITM"},
      {"../y/lumarin", here + "/lumarin.ITM"},
      {"../../bin/lumarin", real(t) + "/bin/lumarin.ITM"},
  };
  for (const Case& c : cases) {
    std::string store = "unchanged";
    EXPECT_TRUE(derive_item_path(c.path, kItemExtension, store)) << c.path;
    EXPECT_EQ(c.expected, store) << c.path;
  }
}

TEST_F(ItemPath, RefusesAPathThatHasTheExtension) {
  for (const char* path : {"/a/lumarin.ITM", "/a/lumarin.itm", "/a/Lumarin.Itm"}) {
    std::string store = "unchanged";
    EXPECT_FALSE(derive_item_path(path, kItemExtension, store)) << path;
    EXPECT_EQ("unchanged", store) << path;
  }
}

// The derived path is the name as derived, whatever the spelling on disk (the driver opens
// it case-blind).
TEST_F(ItemPath, DerivedNameIgnoresTheSpellingOnDisk) {
  TempDir t;
  t.write("one/lumarin", "");
  t.write("one/Lumarin.ITM", "");
  mkdir(t, "none");
  std::string store;
  ASSERT_TRUE(derive_item_path(t.file("one/lumarin"), kItemExtension, store));
  EXPECT_EQ(real(t) + "/one/lumarin.ITM", store);
  ASSERT_TRUE(derive_item_path(t.file("none/lumarin"), kItemExtension, store));
  EXPECT_EQ(real(t) + "/none/lumarin.ITM", store);
}

TEST_F(ItemPath, DoubleByteDirectoryNamesStayWhole) {
  TempDir t;
  // 表 and ソ end in 0x5C, ポ in 0x7C, ア in 0x41 (an 'A' that must not be folded).
  const std::string dir = sjis("表示ソポア");
  t.write(dir + "/lumarin", "");
  cd(t.path());
  set_path(t.file(dir));
  std::string store;
  ASSERT_TRUE(find_on_path(kExeName, store));
  EXPECT_BYTES(t.file(dir) + "/lumarin", store);
  ASSERT_TRUE(derive_item_path(store, kItemExtension, store));
  EXPECT_BYTES(real(t) + "/" + dir + "/lumarin.ITM", store);

  set_path(dir);  // relative, joined and made absolute
  ASSERT_TRUE(find_on_path(kExeName, store));
  ASSERT_TRUE(derive_item_path(store, kItemExtension, store));
  EXPECT_BYTES(real(t) + "/" + dir + "/lumarin.ITM", store);

  // A double-byte character ending a name, and "..", beside it.
  std::string path = "/" + sjis("表") + "/" + sjis("ソ") + "/../lumarin";
  ASSERT_TRUE(derive_item_path(path, kItemExtension, store));
  EXPECT_BYTES("/" + sjis("表") + "/lumarin.ITM", store);
}

TEST_F(ItemPath, StrayLeadByteDoesNotHideASeparator) {
  // A name may end in a byte that would open a double-byte character; "/" after it
  // still separates, as it does for the file system.
  std::string store;
  ASSERT_TRUE(derive_item_path("/a/x.y\x81/lumarin", kItemExtension, store));
  EXPECT_BYTES("/a/x.y\x81/lumarin.ITM", store);
  ASSERT_TRUE(derive_item_path("/a/\x81/../b/lumarin", kItemExtension, store));
  EXPECT_BYTES("/a/b/lumarin.ITM", store);
}

TEST(DirSearch, FindsEntriesCaseBlind) {
  TempDir t;
  t.write("Lumarin.ITM", "");
  t.write(sjis("ヂx"), "");  // 0x83 0x61: its second byte is an 'a'
  EXPECT_EQ("Lumarin.ITM", fs_find_entry_caseblind(t.path(), "lumarin.itm"));
  EXPECT_EQ("Lumarin.ITM", fs_find_entry_caseblind(t.path() + "/", "LUMARIN.ITM"));
  EXPECT_EQ("Lumarin.ITM", fs_find_entry_caseblind(t.path(), "Lumarin.ITM"));
  EXPECT_BYTES(sjis("ヂx"), fs_find_entry_caseblind(t.path(), sjis("ヂX")));
  EXPECT_EQ("", fs_find_entry_caseblind(t.path(), sjis("アx"))) << "0x83 0x41 is another letter";
  EXPECT_EQ("", fs_find_entry_caseblind(t.path(), "lumarin"));
  EXPECT_EQ("", fs_find_entry_caseblind(t.path(), ""));
  EXPECT_EQ("", fs_find_entry_caseblind(t.path() + "/nosuchdir", "x"));
  t.write("sub/inner", "");
  EXPECT_EQ("", fs_find_entry_caseblind(t.path(), "SUB/inner")) << "one directory only";
}

// The driver's side, through the built program.

namespace {

const char kData[] =
    "\"i\",\"NAME\",\"TEL1\",\"MEM1\"\n"
    "\"D\",\"サンプル\",\"00-0000-0000\",\"abc\"\n";

RunOptions in_dir(const std::string& cwd, const std::string& path) {
  RunOptions o;
  o.cwd = cwd;
  o.env["PATH"] = path;
  return o;
}

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? buf : p;
}

}  // namespace

TEST(ItemPathRun, ExecutableNotFoundMakesNoTextFile) {
  TempDir t;
  t.write("work/in.dat", crlf(sjis(kData)));
  t.write("empty/readme", "");
  t.write("work/lumarin-old", "");  // another name is not the program
  RunResult r =
      run_lumarin_exe({"in.dat", "out.txt", "/I"}, in_dir(t.file("work"), t.file("empty")));
  EXPECT_BYTES(sjis("Lumarin.EXEが見つかりません!?\n"
                    "ｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘかPATHの通った所に置いて下さい\n"),
               r.out);
  EXPECT_EQ(1, r.status);
  EXPECT_FALSE(t.exists("work/out.txt"));
}

TEST(ItemPathRun, UsesTheItemFileBesideTheExecutableOnPath) {
  TempDir t;
  t.write("work/in.dat", crlf(sjis(kData)));
  t.write("bin/Lumarin.ITM", crlf("# name and telephone only\nNAME\nTEL1\n"));
  std::filesystem::copy_file(lumarin_exe(), t.file("bin/lumarin"));
  RunOptions options = in_dir(t.file("work"), t.file("bin"));
  options.exe = t.file("bin/lumarin");
  RunResult r = run_lumarin_exe({"in.dat", "out.txt", "-i"}, options);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(sjis("1件のデータを処理しました\n"), r.out);
  EXPECT_BYTES(crlf(sjis("サンプル\n\t00-0000-0000\n\n")), t.read("work/out.txt"));
}

TEST(ItemPathRun, MissingItemFileIsNamedByItsAbsolutePath) {
  TempDir t;
  t.write("work/in.dat", crlf(sjis(kData)));
  t.write("LUMARIN", "");
  // Found case-blind through a relative PATH entry; no item file lies beside it.
  RunResult r = run_lumarin_exe({"/i", "in.dat", "out.txt"}, in_dir(t.file("work"), "::.."));
  EXPECT_BYTES("ItemFile:" + real_path(t.path()) + "/lumarin.ITM" + sjis("がオープンできません\n"),
               r.out);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", t.read("work/out.txt"));
}

// As a package installs it: a link on PATH to the program in a folder of its own, whose
// item file is itself a link to the one the administrator edits.
TEST(ItemPathRun, LinkOnPathFindsTheItemFileBesideTheRealProgram) {
  TempDir t;
  t.write("work/in.dat", crlf(sjis(kData)));
  t.write("etc/Lumarin.ITM", crlf("NAME\n"));
  t.write("usr/bin/Lumarin.ITM", crlf("TEL1\n"));  // beside the link: not the one
  ASSERT_EQ(0, ::mkdir(t.file("usr/lib").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(t.file("usr/lib/lumarin").c_str(), 0755));
  std::filesystem::copy_file(lumarin_exe(), t.file("usr/lib/lumarin/lumarin"));
  ASSERT_EQ(0,
            ::symlink("../../../etc/Lumarin.ITM", t.file("usr/lib/lumarin/Lumarin.ITM").c_str()));
  ASSERT_EQ(0, ::symlink("../lib/lumarin/lumarin", t.file("usr/bin/lumarin").c_str()));
  RunOptions options = in_dir(t.file("work"), "/nonexistent:" + t.file("usr/bin"));
  options.exe = t.file("usr/bin/lumarin");
  RunResult r = run_lumarin_exe({"in.dat", "out.txt", "/i"}, options);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(crlf(sjis("サンプル\n\n")), t.read("work/out.txt"));

  // An item file that is missing there is named by the real program's folder.
  ASSERT_EQ(0, ::unlink(t.file("etc/Lumarin.ITM").c_str()));
  r = run_lumarin_exe({"in.dat", "out2.txt", "/i"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES("ItemFile:" + real_path(t.file("usr/lib/lumarin")) + "/lumarin.ITM" +
                   sjis("がオープンできません\n"),
               r.out);
}
