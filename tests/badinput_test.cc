// Bad input and failing files, through the built program. Whatever it is fed, it ends with
// its own message and status, and the text file holds the whole good text, or a prefix of
// it when the disk gives up, never anything else. The good text is what the conversion
// makes of the same bytes in memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bufio/BUFIO.h"
#include "record/convert.h"
#include "record/settings.h"
#include "host/console.h"
#include "host/messages.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t kStoredBlock = static_cast<std::size_t>(kBlockSize);  // bytes on disk

// What the program must write for `data` (bytes as on disk), with /d or without.
std::string good_text(const std::string& data, bool dataFormat = false) {
  settings_reset();
  Settings.dataFormat = dataFormat ? 1 : 0;
  std::string console;
  console_capture(&console);
  std::string text;
  convert_memory(nullptr, data, text);
  console_capture(nullptr);
  settings_reset();
  EXPECT_BYTES("", console);
  return text;
}

// Every LF on disk comes behind a CR.
bool crlf_lines(const std::string& stored) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) return false;
  }
  return true;
}

// "bufio:write error\n" once, for the first block of `goodSize` stored bytes whose write
// fails when only `kept` bytes fit: before the report line when that block is written while
// converting, after it when it is the last, partial, block written at close.
std::string write_error_messages(std::size_t goodSize, std::size_t kept, long long records) {
  if (goodSize <= kept) return report(records);
  const std::size_t failingEnd = (kept / kStoredBlock + 1) * kStoredBlock;
  if (failingEnd <= goodSize) return kMsgBufioWrite + report(records);
  return report(records) + kMsgBufioWrite;
}

// Sleeps for `ms` milliseconds; safe in a forked child.
void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

// A child process that opens the FIFO for writing and feeds it `data` in `chunk`-byte
// pieces with a pause between them, so that the reader sees short reads that split
// CR LF pairs. Only async-signal-safe calls after the fork.
pid_t start_fifo_writer(const std::string& path, const std::string& data, std::size_t chunk) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  alarm(30);  // never outlive a test that went wrong
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) _exit(1);
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    const std::size_t n = std::min(chunk, data.size() - at);
    if (write(fd, data.data() + at, n) != static_cast<ssize_t>(n)) _exit(1);
    pause_ms(1);
  }
  close(fd);
  _exit(0);
}

// A child process that opens the FIFO for reading and then either closes it at once or
// copies everything to `copyPath`.
pid_t start_fifo_reader(const std::string& path, const char* copyPath) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  alarm(30);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) _exit(1);
  if (copyPath != nullptr) {
    const int out = open(copyPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, static_cast<std::size_t>(got)) != got) _exit(1);
    }
    close(out);
  }
  close(fd);
  _exit(0);
}

int wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// `count` memo records "r00000" ... under one header, as stored on disk.
std::string numbered_records(int count) {
  std::string data = "\"i\",\"MEM1\"\r\n";
  char line[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "\"D\",\"r%05d\"\r\n", i);
    data += line;
  }
  return data;
}

class BadInputTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args) {
    RunOptions options;
    options.cwd = dir.path();
    return run_lumarin_exe(args, options);
  }
  // Runs lumarin under /bin/sh after `ulimit <limit>`.
  RunResult run_limited(const std::string& limit, const std::vector<std::string>& args) {
    RunOptions options;
    options.cwd = dir.path();
    options.exe = "/bin/sh";
    std::vector<std::string> shell = {"-c", "ulimit " + limit + " && exec \"$0\" \"$@\"",
                                      lumarin_exe()};
    shell.insert(shell.end(), args.begin(), args.end());
    return run_lumarin_exe(shell, options);
  }

  TempDir dir;
};

const std::string kMemHeader = "\"i\",\"MEM1\"\r\n";

// Every byte value in a record, at the start of a line and in one run through 0x00-0xFF.
// 0x1A ends the data, so it comes last.
std::string every_byte_value() {
  std::string data = kMemHeader;
  for (int b = 0; b < 256; ++b) {
    if (b == 0x1A || b == '\n') continue;
    data += "\"D\",\"" + std::string(1, static_cast<char>(b)) + "\"\r\n";  // 254 records
    data += std::string(1, static_cast<char>(b)) + ",\"x\"\r\n";           // junk lines
  }
  data += "\"D\",\"";  // one record up to 0x0A, then junk up to 0x1A
  for (int b = 0; b < 256; ++b) data += static_cast<char>(b);
  return data;
}

// A lead byte as the last byte of a field, before a line's end and before a lone CR, with
// the line long enough to bring it onto every column around the margin.
std::string lead_bytes_at_line_ends() {
  std::string data = kMemHeader;
  for (std::size_t k = 0; k <= 90; ++k) {
    const std::string text = std::string(k, 'a');
    data += "\"D\",\"" + text + "\x82\"\r\n";
    data += "\"D\",\"" + text + "\x82\r\n";
    data += "\"D\",\"" + text + "\x82\r\"\r\n";
  }
  return data;
}

TEST_F(BadInputTest, DataFilesOfEveryShape) {
  struct Case {
    const char* what;
    std::string data;
    long long records;
    std::optional<std::string> text;  // when not given: the good text
  } cases[] = {
      {"empty file", "", 0, ""},
      {"only junk", "hello\r\nworld\x00\xFF\x82\r\n,,,\"\"\"\r\n\r\n"s, 0, ""},
      {"every byte value", every_byte_value(), 255, std::nullopt},
      {"a lone \"D", "\"D", 1, "\r\n"},
      {"a lone \"D and a line feed", "\"D\r\n", 1, "\r\n"},
      {"unbalanced quotes",
       kMemHeader + "\"D\",\"abc\r\n\"D\",abc\"\r\n\"D\",\"a\"b\",\"c\r\n\"D\",\"\"\"\r\n"
                    "\"D\",\"\r\n\"D\"\"\"\"\"\r\n\"D\",\"",
       7, std::nullopt},
      {"lead bytes at every place of a line's end", lead_bytes_at_line_ends(), 273, std::nullopt},
      // The broken character becomes 0x01, which the trim at the field's end takes away.
      {"a lead byte as the last byte of the file", kMemHeader + "\"D\",\"ab\x82", 1,
       crlf("ab\n\n")},
      {"a lead byte and a CR as the last bytes", kMemHeader + "\"D\",\"ab\x82\r", 1, std::nullopt},
      {"CR-only line ends", "\"i\",\"MEM1\"\r\"D\",\"a\"\r\"D\",\"b\"\r", 0, ""},
      {"CR-only line ends without a header", "\"D\",\"a\"\r\"D\",\"b\"\r", 1, "\r\n"},
      {"a lone CR inside a field", kMemHeader + "\"D\",\"a\rb\"\r\n", 1, crlf("a\rb\n\n")},
      {"a Ctrl-Z between two lines", kMemHeader + "\"D\",\"a\"\r\n\x1A\"D\",\"b\"\r\n", 1,
       crlf("a\n\n")},
      {"a Ctrl-Z inside a field",
       kMemHeader + "\"D\",\"a\x1A"
                    "b\"\r\n\"D\",\"c\"\r\n",
       1, crlf("a\n\n")},
  };
  for (const Case& c : cases) {
    dir.write("in.dat", c.data);
    for (bool dataFormat : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dataFormat ? " /d" : ""));
      std::vector<std::string> args = {"in.dat", "out.txt"};
      if (dataFormat) args.push_back("/d");
      RunResult r = run(args);
      EXPECT_EQ(0, r.status);
      EXPECT_BYTES(report(c.records), r.out);
      const std::string text = dir.read("out.txt");
      EXPECT_BYTES(good_text(c.data, dataFormat), text);
      if (c.text && !dataFormat) {
        EXPECT_BYTES(*c.text, text);
      }
      EXPECT_TRUE(crlf_lines(text));
      EXPECT_BYTES(c.data, dir.read("in.dat"));
    }
  }
}

// Lines of any length are read whole: a 10 MB record is wrapped, not cut.
TEST_F(BadInputTest, TenMegabyteLine) {
  constexpr std::size_t kChars = 5000000;    // two bytes each
  constexpr std::size_t kCharsPerLine = 38;  // 76 columns, where wrapping begins at margin 80
  const std::string a = sjis("あ");
  dir.write("in.dat", kMemHeader + "\"D\",\"" + repeat(a, kChars) + "\"\r\n");
  RunResult r = run({"in.dat", "out.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(1), r.out);
  const std::string text = repeat(repeat(a, kCharsPerLine) + "\r\n", kChars / kCharsPerLine) +
                           repeat(a, kChars % kCharsPerLine) + "\r\n\r\n";
  EXPECT_TRUE(dir.read("out.txt") == text) << "the 10 MB record differs";
}

TEST_F(BadInputTest, TwoHundredThousandRecords) {
  constexpr int kRecords = 200000;
  dir.write("in.dat", numbered_records(kRecords));
  RunResult r = run({"in.dat", "out.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(kRecords), r.out);
  std::string text;
  char line[64];
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(line, sizeof line, "r%05d\r\n\r\n", i);
    text += line;
  }
  EXPECT_TRUE(dir.read("out.txt") == text) << "the text of 200000 records differs";
}

TEST_F(BadInputTest, DataFilesThatAreNoRegularFiles) {
  ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0755));
  RunResult r = run({"folder", "out.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgDataOpen, "folder"), r.out);
  EXPECT_FALSE(dir.exists("out.txt"));

  r = run({"/dev/null", "out.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(0), r.out);
  EXPECT_TRUE(dir.exists("out.txt"));
  EXPECT_BYTES("", dir.read("out.txt"));

  // A FIFO fed in odd pieces: short reads split CR LF pairs anywhere, blocks end early.
  const std::string data = numbered_records(20000);
  ASSERT_EQ(0, ::mkfifo(dir.file("in.fifo").c_str(), 0600));
  const pid_t writer = start_fifo_writer(dir.file("in.fifo"), data, 4093);
  r = run({"in.fifo", "out.txt"});
  EXPECT_EQ(0, wait_child(writer));
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(20000), r.out);
  EXPECT_TRUE(dir.read("out.txt") == good_text(data)) << "the text read from a FIFO differs";
}

TEST_F(BadInputTest, TextFilesThatCannotBeWritten) {
  const std::string data = kMemHeader + "\"D\",\"abc\"\r\n";
  const std::string items = "MEM1\r\n";
  dir.write("in.dat", data);
  dir.write("items.itm", items);
  ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0755));
  struct Case {
    std::vector<std::string> args;
    std::string textName;
  } cases[] = {
      {{"in.dat", "missing/out.txt"}, "missing/out.txt"},
      {{"in.dat", "folder"}, "folder"},
      {{"in.dat", "folder/"}, "folder/"},
      {{"in.dat", "in.dat"}, "in.dat"},
      {{"in.dat", "folder/../in.dat"}, "folder/../in.dat"},
      {{"in.dat", "items.itm", "/iitems.itm"}, "items.itm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textName);
    RunResult r = run(c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message(kMsgTextOpen, c.textName), r.out);
    EXPECT_BYTES(data, dir.read("in.dat"));
    EXPECT_BYTES(items, dir.read("items.itm"));
  }
  EXPECT_FALSE(dir.exists("missing"));
}

// /dev/full takes nothing: every block fails, and the run says so.
TEST_F(BadInputTest, FullDevice) {
  constexpr int kRecords = 20000;
  const std::string data = numbered_records(kRecords);
  dir.write("in.dat", data);
  const std::size_t goodSize = good_text(data).size();
  ASSERT_GT(goodSize, 3 * kStoredBlock);
  RunResult r = run({"in.dat", "/dev/full"});
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(write_error_messages(goodSize, 0, kRecords), r.out);
}

// A disk that fills in the middle of a run, as a file-size limit: what reached the file is
// the good text up to the limit, and the run ends with status 1.
TEST_F(BadInputTest, DiskFillsDuringTheRun) {
  constexpr int kRecords = 20000;
  constexpr int kLimitBlocks = 200;  // of 512 bytes: 102400 bytes, inside the second block
  constexpr std::size_t kLimitBytes = kLimitBlocks * 512;
  const std::string data = numbered_records(kRecords);
  dir.write("in.dat", data);
  const std::string good = good_text(data);
  ASSERT_GT(good.size(), 3 * kStoredBlock);
  for (bool dataFormat : {false, true}) {
    SCOPED_TRACE(dataFormat ? "/d" : "");
    const std::string expected = dataFormat ? good_text(data, true) : good;
    std::vector<std::string> args = {"in.dat", "out.txt"};
    if (dataFormat) args.push_back("/d");
    RunResult r = run_limited("-f " + std::to_string(kLimitBlocks), args);
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(write_error_messages(expected.size(), kLimitBytes, kRecords), r.out);
    const std::string text = dir.read("out.txt");
    EXPECT_EQ(kLimitBytes, text.size());
    EXPECT_TRUE(expected.compare(0, text.size(), text) == 0) << "not a prefix of the good text";
  }
}

// An empty tag in the item list lets a crafted header push a column into the thousands, so
// that one record's text outgrows the memory. The run fails with a message instead of
// aborting, and the records before that one are in the text file whole.
TEST_F(BadInputTest, RecordTextBeyondTheMemory) {
#ifdef LUMARIN_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs more address space than the limit leaves";
#endif
  constexpr std::size_t kWidth = 20000;    // column of MEM1, and bytes of its text
  constexpr int kLimitKilobytes = 300000;  // the text would need 20000 TABs per byte
  dir.write("items.itm", "MEM1\r\n\r\n");
  dir.write("in.dat", kMemHeader + "\"D\",\"first\"\r\n\"i\"" + std::string(kWidth, '"') +
                          ",\"MEM1\"\r\n\"D\",\"" + std::string(kWidth, 'a') + "\"\r\n");
  RunResult r =
      run_limited("-v " + std::to_string(kLimitKilobytes), {"in.dat", "out.txt", "/iitems.itm"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_BYTES(kMsgBufioMalloc, r.out);
  // The empty tag claims two places in the first header too, so MEM1 is in column 3.
  EXPECT_BYTES("\t\tfirst\r\n\r\n", dir.read("out.txt"));
}

// The text file is a pipe. A reader that takes everything gets the good text; one that
// has gone ends the run at once with a write error, not a silent death by SIGPIPE.
TEST_F(BadInputTest, TextFileIsAPipe) {
  constexpr int kRecords = 30000;  // five blocks
  const std::string data = numbered_records(kRecords);
  dir.write("in.dat", data);
  const std::string good = good_text(data);
  ASSERT_GT(good.size(), 4 * kStoredBlock);
  ASSERT_EQ(0, ::mkfifo(dir.file("out.fifo").c_str(), 0600));

  const std::string copy = dir.file("copy.txt");
  pid_t reader = start_fifo_reader(dir.file("out.fifo"), copy.c_str());
  RunResult r = run({"in.dat", "out.fifo"});
  EXPECT_EQ(0, wait_child(reader));
  EXPECT_EQ(0, r.status);
  EXPECT_BYTES(report(kRecords), r.out);
  EXPECT_TRUE(read_file(copy) == good) << "the text through a pipe differs";

  reader = start_fifo_reader(dir.file("out.fifo"), nullptr);
  r = run({"in.dat", "out.fifo"});
  EXPECT_EQ(0, wait_child(reader));
  EXPECT_EQ(1, r.status);
  // The pipe may take a block or two before the reader is gone; the first that fails ends
  // the run, with no report line.
  EXPECT_BYTES(kMsgBufioWrite, r.out);
}

}  // namespace
