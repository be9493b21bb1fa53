// Installing into a temporary prefix and following the README from there: the installed
// program converts every example into the expected text file, "/i" finds the installed
// Lumarin.ITM beside it through PATH, and the manual page is in its place.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A README line "lumarin DATA TEXT [OPTION...] && cmp TEXT EXPECTED".
struct ReadmeRun {
  std::vector<std::string> args;  // DATA TEXT [OPTION...]
  std::string expected;           // examples/NAME
};

// The conversions of the README's install walk-through, in its order.
std::vector<ReadmeRun> readme_runs() {
  std::istringstream readme(read_file(source_dir() + "/README.md"));
  std::vector<ReadmeRun> runs;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("## ", 0) == 0) inside = line == "## Installing";
    if (!inside || line.rfind("    lumarin ", 0) != 0) continue;
    std::vector<std::string> w = words(line);
    ReadmeRun run;
    std::size_t i = 1;
    while (i < w.size() && w[i] != "&&") run.args.push_back(w[i++]);
    EXPECT_EQ(i + 4, w.size()) << line;
    if (i + 4 != w.size() || run.args.size() < 2) continue;
    EXPECT_EQ("cmp", w[i + 1]) << line;
    EXPECT_EQ(run.args[1], w[i + 2]) << line;
    run.expected = w[i + 3];
    runs.push_back(run);
  }
  return runs;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

TEST(Install, PrefixHoldsProgramItemFileAndManualPage) {
  const std::string cmake = find_program("cmake");
  if (cmake.empty()) GTEST_SKIP() << "cmake is not on PATH";
  const std::string build = build_dir();
  ASSERT_FALSE(build.empty()) << "no CMakeCache.txt above " << lumarin_exe();

  TempDir tmp;
  const std::string prefix = tmp.file("prefix");
  RunOptions install;
  install.exe = cmake;
  install.env["DESTDIR"] = "\x01unset";
  RunResult r = run_lumarin_exe({"--install", build, "--prefix", prefix}, install);
  ASSERT_EQ(0, r.status) << r.out << r.err;

  const std::string bin = prefix + "/bin";
  EXPECT_TRUE(executable_file(bin + "/lumarin"));
  EXPECT_BYTES(read_file(source_dir() + "/examples/Lumarin.ITM"), read_file(bin + "/Lumarin.ITM"));
  const std::string page = prefix + "/share/man/man1/lumarin.1";
  EXPECT_BYTES(read_file(source_dir() + "/doc/lumarin.1"), read_file(page));
  EXPECT_BYTES(read_file(source_dir() + "/completion/lumarin.bash"),
               read_file(prefix + "/share/bash-completion/completions/lumarin"));
  EXPECT_BYTES(read_file(source_dir() + "/completion/_lumarin"),
               read_file(prefix + "/share/zsh/site-functions/_lumarin"));
  // The Debian package's layout is its own.
  EXPECT_FALSE(std::filesystem::exists(prefix + "/lib"));
  EXPECT_FALSE(std::filesystem::exists(prefix + "/share/doc"));
  const std::string man = find_program("man");
  if (!man.empty()) {
    RunOptions options;
    options.exe = man;
    options.env = {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "80"}};
    RunResult shown = run_lumarin_exe({"-l", page}, options);
    EXPECT_EQ(0, shown.status) << shown.err;
    EXPECT_NE(std::string::npos, shown.out.find("LUMARIN(1)"));
  }

  // The README's conversions, run by the installed program in a folder that holds the
  // examples and no lumarin, with only the installed bin folder on PATH.
  tmp.write("work/.keep", "");
  const std::string work = tmp.file("work");
  ASSERT_EQ(0, ::symlink((source_dir() + "/examples").c_str(), (work + "/examples").c_str()));
  RunOptions run;
  run.exe = bin + "/lumarin";
  run.cwd = work;
  run.env["PATH"] = bin;
  const std::vector<ReadmeRun> runs = readme_runs();
  std::set<std::string> checked;
  bool defaultItems = false;
  for (const ReadmeRun& c : runs) {
    RunResult converted = run_lumarin_exe(c.args, run);
    std::string shown;
    for (const auto& a : c.args) shown += " " + a;
    EXPECT_EQ(0, converted.status) << shown << ": " << utf8(converted.out);
    const std::string expected = read_file(source_dir() + "/" + c.expected);
    ASSERT_FALSE(expected.empty()) << c.expected;
    EXPECT_BYTES(expected, read_file(work + "/" + c.args[1])) << shown;
    checked.insert(c.expected);
    for (const auto& a : c.args) defaultItems = defaultItems || a == "/i";
  }
  std::set<std::string> examples;
  for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/examples")) {
    if (entry.path().extension() == ".txt") {
      examples.insert("examples/" + entry.path().filename().string());
    }
  }
  EXPECT_EQ(examples, checked) << "the README converts every example";
  EXPECT_TRUE(defaultItems) << "the README tries /i without a file";

  // "/i" reads the installed Lumarin.ITM: with another item list in it, other text comes out.
  write_file(bin + "/Lumarin.ITM", crlf("NAME\n"));
  r = run_lumarin_exe({"examples/organizer.dat", "names.txt", "/i"}, run);
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(crlf(sjis("見本花子\n\n見本一郎\n\n\n\n\n\n")), read_file(work + "/names.txt"));
}

}  // namespace
