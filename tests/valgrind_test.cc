// The built program under valgrind memcheck on the sample files, in both output formats,
// and on a failing text file: no invalid access, no leak. Skipped where valgrind is not
// installed, and in sanitizer builds, whose runtime cannot run under valgrind.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/messages.h"
#include "testutil.h"

namespace {

constexpr int kValgrindErrorStatus = 99;  // what valgrind exits with when it found errors

std::string valgrind_path() {
  for (const char* path : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"}) {
    struct stat st;
    if (::stat(path, &st) == 0) return path;
  }
  return "";
}

std::string item_open_message(const char* name) {
  char text[256];
  std::snprintf(text, sizeof text, kMsgItemOpen, name);
  return text;
}

TEST(ValgrindTest, SampleRunsAreCleanUnderMemcheck) {
#ifdef LUMARIN_SANITIZED
  GTEST_SKIP() << "sanitizer build";
#endif
  const std::string valgrind = valgrind_path();
  if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";

  TempDir dir;
  const std::string examples = source_dir() + "/examples/";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{examples + "memo.dat", "out.txt"}, 0, report(5)},
      {{examples + "memo.dat", "out.txt", "/d"}, 0, report(5)},
      {{examples + "organizer.dat", "out.txt", "/i" + examples + "organizer.itm"}, 0, report(6)},
      {{examples + "organizer.dat", "out.txt", "/i" + examples + "organizer.itm", "/d"},
       0,
       report(6)},
      // The ways out through a failure free everything too.
      {{examples + "organizer.dat", "/dev/full", "/i" + examples + "organizer.itm"},
       1,
       kMsgBufioWrite + report(6)},
      {{examples + "memo.dat", "out.txt", "/inone.itm"}, 1, item_open_message("none.itm")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-q",
                                     "--error-exitcode=" + std::to_string(kValgrindErrorStatus),
                                     "--leak-check=full",
                                     "--show-leak-kinds=definite,indirect",
                                     "--errors-for-leak-kinds=definite,indirect",
                                     lumarin_exe()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.exe = valgrind;
    options.cwd = dir.path();
    RunResult r = run_lumarin_exe(args, options);
    EXPECT_EQ(c.status, r.status) << c.args.back() << "\n" << r.err;
    EXPECT_BYTES(c.out, r.out);
    EXPECT_EQ("", r.err) << c.args.back();
  }
}

}  // namespace
