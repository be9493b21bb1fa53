// The Debian package as `cpack -G DEB` makes it from this build: its name, fields and
// layout read back by dpkg-deb, its files unpacked and run, and lintian's verdict.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "testutil.h"

namespace {

// Looks the program up with find_program and starts it through the same runner as the lumarin
// executable, by replacing options.exe. The fixed locale keeps the tools' messages and number
// formats the same on each machine, since the tests compare their text.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd = "") {
  RunOptions options;
  options.exe = find_program(program);
  options.cwd = cwd;
  options.env["LC_ALL"] = "C.UTF-8";
  return run_lumarin_exe(args, options);
}

// Takes newlines and blanks off the end only; a tab or carriage return stays. The empty() test
// comes first because back() on an empty string is undefined.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The last word of the --version output: "lumarin 1.2" gives "1.2". With no blank in it, rfind
// gives npos, adding 1 wraps to 0, and the whole output is returned.
std::string version() {
  RunResult r = run_lumarin_exe({"--version"});
  const std::string out = trimmed(r.out);
  return out.substr(out.rfind(' ') + 1);
}

// One entry of `dpkg-deb -c`: its mode string and, for a link, its target.
struct Entry {
  std::string mode;
  std::string owner;
  std::string target;
};

// Maps each path, as listed with its leading "./", to its entry. Words are split at blanks, so a
// path with a blank would be cut short.
std::map<std::string, Entry> contents(const std::string& deb) {
  std::map<std::string, Entry> out;
  std::istringstream in(run("dpkg-deb", {"-c", deb}).out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Entry e;
    std::string size, date, time, path, arrow;
    // For anything but a link the line ends after the path: reading the arrow fails and target
    // stays empty, which Layout relies on.
    words >> e.mode >> e.owner >> size >> date >> time >> path >> arrow >> e.target;
    out[path] = e;
  }
  return out;
}

// SetUp runs before each test, so each one packs its own .deb into its own temporary directory.
class Deb : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(!find_program("dpkg-deb").empty(), "dpkg-deb");
    SKIP_OR_FAIL_WITHOUT(!find_program("dpkg-shlibdeps").empty(), "dpkg-shlibdeps (dpkg-dev)");
    if (find_program("cpack").empty()) GTEST_SKIP() << "cpack is not on PATH";
    const std::string build = build_dir();
    ASSERT_FALSE(build.empty()) << "no CMakeCache.txt above " << lumarin_exe();
    // -B sends the package to the temporary directory instead of the current one.
    RunResult r = run(
        "cpack", {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", tmp_.file("out")});
    ASSERT_EQ(0, r.status) << r.out << r.err;
    const std::string arch = trimmed(run("dpkg", {"--print-architecture"}).out);
    // Debian's file name pattern, name_version-revision_architecture: version 1.2 on amd64 gives
    // lumarin_1.2-1_amd64.deb. A package made under another name fails the next check.
    deb_ = tmp_.file("out/lumarin_" + version() + "-1_" + arch + ".deb");
    ASSERT_TRUE(std::filesystem::exists(deb_)) << deb_ << " not made:\n" << r.out;
  }

  // Asked for a single field, dpkg-deb prints its value without the field's name.
  std::string field(const std::string& name) {
    return trimmed(run("dpkg-deb", {"-f", deb_, name}).out);
  }

  TempDir tmp_;
  std::string deb_;
};

}  // namespace

TEST_F(Deb, FieldsAndConffiles) {
  EXPECT_EQ("lumarin", field("Package"));
  EXPECT_EQ(version() + "-1", field("Version"));
  EXPECT_EQ("text", field("Section"));
  EXPECT_EQ("optional", field("Priority"));
  // Computed from the program: the C library's version at least (more in builds that
  // link the C++ runtime or the sanitizers' shared).
  EXPECT_NE(std::string::npos, field("Depends").find("libc6 (>= ")) << field("Depends");
  EXPECT_NE(std::string::npos, field("Maintainer").find("Lumarin")) << field("Maintainer");
  // Equality, not a search: the item file must be the one and only conffile.
  EXPECT_EQ("/etc/lumarin/Lumarin.ITM", trimmed(run("dpkg-deb", {"-I", deb_, "conffiles"}).out));
}

TEST_F(Deb, Layout) {
  const std::map<std::string, Entry> entries = contents(deb_);
  struct Want {
    std::string path;
    std::string mode;  // "" : a plain file of mode -rw-r--r--
    // Empty for a plain file. By Debian's policy a link within /usr is relative and one from /usr
    // into /etc absolute.
    std::string target;
  } wanted[] = {
      {"./usr/lib/lumarin/lumarin", "-rwxr-xr-x", ""},
      {"./usr/bin/lumarin", "lrwxrwxrwx", "../lib/lumarin/lumarin"},
      {"./usr/lib/lumarin/Lumarin.ITM", "lrwxrwxrwx", "/etc/lumarin/Lumarin.ITM"},
      {"./etc/lumarin/Lumarin.ITM", "", ""},
      {"./usr/share/man/man1/lumarin.1.gz", "", ""},
      {"./usr/share/doc/lumarin/copyright", "", ""},
      {"./usr/share/doc/lumarin/changelog.Debian.gz", "", ""},
      {"./usr/share/bash-completion/completions/lumarin", "", ""},
      {"./usr/share/zsh/vendor-completions/_lumarin", "", ""},
  };
  for (const Want& w : wanted) {
    auto it = entries.find(w.path);
    ASSERT_NE(entries.end(), it) << w.path;
    EXPECT_EQ(w.mode.empty() ? "-rw-r--r--" : w.mode, it->second.mode) << w.path;
    EXPECT_EQ(w.target, it->second.target) << w.path;
  }
  for (const auto& example : std::filesystem::directory_iterator(source_dir() + "/examples")) {
    const std::string path =
        "./usr/share/doc/lumarin/examples/" + example.path().filename().string();
    EXPECT_TRUE(entries.count(path)) << path;
  }
  for (const auto& [path, e] : entries) {
    EXPECT_EQ("root/root", e.owner) << path;
    if (e.mode[0] == 'd') {
      EXPECT_EQ("drwxr-xr-x", e.mode) << path;
    }
    // rfind(prefix, 0) can match only at position 0, so it tests for a prefix. Directories are
    // listed with a closing slash, so "./usr/" itself passes.
    EXPECT_TRUE(path.rfind("./usr/", 0) == 0 || path.rfind("./etc/", 0) == 0) << path;
    EXPECT_NE(0u, path.rfind("./usr/local", 0)) << path;
  }
}

// Unpacked, the files are the sources' and the program finds its item file through the
// link on PATH, as once installed (the link to /etc made to point into the unpacked tree).
TEST_F(Deb, UnpackedFilesWork) {
  // -x only extracts the files: nothing is installed and no root rights are needed.
  const std::string root = tmp_.file("root");
  ASSERT_EQ(0, run("dpkg-deb", {"-x", deb_, root}).status);
  EXPECT_BYTES(read_file(source_dir() + "/examples/Lumarin.ITM"),
               read_file(root + "/etc/lumarin/Lumarin.ITM"));
  EXPECT_BYTES(read_file(source_dir() + "/doc/lumarin.1"),
               run("gzip", {"-dc", root + "/usr/share/man/man1/lumarin.1.gz"}).out);
  EXPECT_EQ(0u, run("gzip", {"-dc", root + "/usr/share/doc/lumarin/changelog.Debian.gz"})
                    .out.rfind("lumarin (" + version() + "-1) unstable; urgency=medium\n", 0));

  const std::string link = root + "/usr/lib/lumarin/Lumarin.ITM";
  // The packaged link is absolute and would lead to the host's own /etc. Three levels up from
  // usr/lib/lumarin is the unpacked root, so the new link stays inside it.
  ASSERT_EQ(0, ::unlink(link.c_str()));
  ASSERT_EQ(0, ::symlink("../../../etc/lumarin/Lumarin.ITM", link.c_str()));
  tmp_.write("work/.keep", "");
  RunOptions options;
  options.exe = root + "/usr/bin/lumarin";
  options.cwd = tmp_.file("work");
  options.env["PATH"] = root + "/usr/bin";
  RunResult r =
      run_lumarin_exe({source_dir() + "/examples/organizer.dat", "organizer.txt", "/i"}, options);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(read_file(source_dir() + "/examples/organizer.txt"),
               tmp_.read("work/organizer.txt"));
}

// No error; each warning that is left is explained in the README.
TEST_F(Deb, LintianFindsNoErrors) {
  SKIP_OR_FAIL_WITHOUT(!find_program("lintian").empty(), "lintian");
  RunResult r = run("lintian", {"--pedantic", deb_});
  EXPECT_EQ(0, r.status) << r.out << r.err;
  const std::string readme = read_file(source_dir() + "/README.md");
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    EXPECT_NE(0u, line.rfind("E: ", 0)) << line;
    // A line reads "W: package: tag details", so the third word is the tag. The backquotes in the
    // search keep a tag from matching as part of a longer one.
    if (line.rfind("W: ", 0) == 0 || line.rfind("P: ", 0) == 0) {
      std::istringstream words(line);
      std::string kind, package, tag;
      words >> kind >> package >> tag;
      EXPECT_NE(std::string::npos, readme.find("`" + tag + "`"))
          << line << "\n(fix it, or say in the README why it stays)";
    }
  }
}
