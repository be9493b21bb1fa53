// Helpers shared by the tests: Shift-JIS fixtures written in UTF-8, byte-exact
// comparison with a readable diff, temporary directories, and running the built
// lumarin executable.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// LUMARIN_SANITIZED is 1 in AddressSanitizer builds (g++ or clang), where some tests that
// need real memory limits or valgrind cannot run.
#if defined(__SANITIZE_ADDRESS__)
#define LUMARIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIN_SANITIZED 1
#endif
#endif

// UTF-8 text to Shift-JIS (CP932) bytes. ASCII and control bytes pass unchanged.
// Aborts the test program on text that CP932 cannot hold.
std::string sjis(std::string_view utf8);
// Shift-JIS (CP932) bytes to UTF-8, for messages; undecodable bytes become \xNN.
std::string utf8(std::string_view sjisBytes);
// Every "\n" as "\r\n": what a text file holds on disk.
std::string crlf(std::string_view text);
// Bytes as a string, from a list of values: bytes({0x82, 0xA0}).
std::string bytes(std::initializer_list<int> values);

// Compares two byte strings; on a mismatch the message shows both as readable text
// (UTF-8 where they decode) and as a hex dump around the first difference.
::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual);
#define EXPECT_BYTES(expected, actual) EXPECT_TRUE(BytesEqual((expected), (actual)))
#define ASSERT_BYTES(expected, actual) ASSERT_TRUE(BytesEqual((expected), (actual)))

// A fresh temporary directory, removed with everything in it when it goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes `content` (bytes, unchanged) to file(name), creating folders on the way.
  void write(const std::string& name, std::string_view content) const;
  // The bytes of file(name); "" when it does not exist (see exists()).
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// A path as the tests spell it (Shift-JIS on Windows) as the file system takes it.
std::filesystem::path fs_path(const std::string& name);

// Reads a whole file's bytes ("" when it cannot be read).
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view content);

struct RunResult {
  int status = -1;     // exit status; 128 + signal number when killed by a signal
  std::string out;     // standard output, raw bytes (Shift-JIS); on Windows CR LF read as LF
  std::string err;     // standard error, as `out`
  std::string rawOut;  // standard output exactly as written
};

struct RunOptions {
  std::string cwd;                         // "" : the test's current directory
  std::map<std::string, std::string> env;  // set (or, with value "\x01unset", removed)
  std::string exe;                         // "" : the built lumarin
  std::string stdinBytes;                  // fed on standard input
};

// Runs the executable (argv[0] is the executable's path) with `args` in a new session
// with no controlling terminal (on Windows, with no console), and collects its output
// and status.
RunResult run_lumarin_exe(const std::vector<std::string>& args, const RunOptions& options = {});

// convert_memory through the sink that the current Settings choose, as the program does.
long long convert_memory(const std::string* items, const std::string& data, std::string& text);

// Puts the process-wide state back as the process starts, by every module's reset: no
// console capture, BUFIO's slots closed and its errors forgotten, the switches of the fast
// paths on, Settings to its defaults, an empty item list, OutBuffer at its first size, no
// field map, no export run.
void reset_engine();

// The base of every suite that runs the engine in this process: each test starts and
// ends with reset_engine(). A suite that overrides SetUp or TearDown calls these first.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
  void TearDown() override { reset_engine(); }
};

// The report line for `count` records, as the program prints it.
std::string report(long long count);
// The line that counts the characters a run could not convert, as the program prints it.
std::string replaced_line(long long count);
// A message with its one value (a %s) put in, as the program prints it.
std::string message(const char* format, const std::string& value);
// The same pseudo-random numbers on every run (xorshift).
struct Random {
  uint64_t seed;
  uint64_t operator()() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    return seed ^= seed << 17;
  }
};

// Random texts for the escapers (20000, the same every time), rich in the bytes that
// matter to them, mostly of one kind of byte so that whole plain words occur, and of
// every length up to 40 around the word edges.
const std::vector<std::string>& escaper_texts();
// `text`, `times` times over.
std::string repeat(std::string_view text, std::size_t times);
// Command lines that ask for the usage screen, wherever the help option stands: one
// table for the command-line reader and for the program.
const std::vector<std::vector<std::string>>& help_command_lines();

// A command line that is refused (status 2), and the message it prints.
struct RefusedCommandLine {
  std::vector<std::string> args;
  std::string message;
};
const std::vector<RefusedCommandLine>& refused_command_lines();

// What the usage screen prints, captured. Defined with the driver's tests (it needs the
// driver), in testutil_driver.cc.
std::string usage_screen();

// Puts `line` (bytes, unchanged) into LineBuffer as bufio_gets would: its bytes, then a
// NUL. Returns the line's length up to its first NUL, as the record walk counts it.
long long load_line(std::string_view line);
// OutBuffer's bytes from 0 to `outIndex` (the write index), as a string.
std::string out_text(long long outIndex);

// Sets (or, with `value` nullptr, removes) a variable of this process's environment.
void set_env(const char* name, const char* value);

// True where a tool that a test needs must be there: under CI (the variable CI set), on
// POSIX. The Windows tests run under Wine, where the Linux tools are no Windows programs.
bool tools_required();

// A tool the test needs is missing: skip where a developer lacks it, fail in CI, which
// must never pass by skipping.
#define SKIP_OR_FAIL_WITHOUT(available, what)                        \
  do {                                                               \
    if (!(available)) {                                              \
      if (tools_required()) FAIL() << (what) << " is missing in CI"; \
      GTEST_SKIP() << (what) << " is missing";                       \
    }                                                                \
  } while (0)

// The full path of an executable `name` on PATH, or "".
std::string find_program(const std::string& name);

// Path of the built lumarin and of the source tree.
std::string lumarin_exe();
std::string source_dir();
// The build folder that made lumarin: the nearest folder above it with a CMakeCache.txt;
// "" when there is none. The configured manual page is there.
std::string build_dir();
