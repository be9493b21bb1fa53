// The program under hostile streams: a reader that has gone or a file-size limit before the
// first write, a write error in the middle of the text file (cut back to whole records),
// a device that takes nothing, names with control bytes shown on a terminal, and
// SOURCE_DATE_EPOCH values no calendar holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "host/messages.h"
#include "pty_session.h"
#include "testutil.h"

namespace {

constexpr long long kBlock = 60000;  // BUFIO's block, in bytes on disk
constexpr char kPinnedEpoch[] = "764553600";
constexpr char kCalendarEnd[] = "END:VCALENDAR\r\n";

struct Spawned {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
};

// Runs lumarin in `cwd` with standard output on `outFd` (-1: a pipe whose bytes come back),
// standard error on that pipe too, and a file-size limit of `limit` bytes (-1: none). The
// child takes SIGPIPE and SIGXFSZ as a shell would give them, not as this test has them.
Spawned spawn(const std::vector<std::string>& args, const std::string& cwd, int outFd = -1,
              long long limit = -1, const std::map<std::string, std::string>& env = {}) {
  const std::string exe = lumarin_exe();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(outFd >= 0 ? outFd : pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    if (limit >= 0) {
      struct rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      ::setrlimit(RLIMIT_FSIZE, &r);
    }
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<const char*> argv = {exe.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  Spawned result;
  char chunk[4096];
  for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
    result.out.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

// The usage screen and every refusal, written to a pipe whose reader has gone and to a
// file past the size limit: a write error with the screen's or the refusal's status, never
// the signal.
TEST(EarlyWrites, ScreensAndRefusalsThatCannotBeWritten) {
  TempDir dir;
  std::vector<std::pair<std::vector<std::string>, int>> lines = {{{"--help"}, 1},
                                                                 {{"--version"}, 1}};
  for (const auto& line : help_command_lines()) lines.push_back({line, 1});
  for (const auto& refused : refused_command_lines()) lines.push_back({refused.args, 2});
  for (const char* sink : {"a closed pipe", "a file past the size limit"}) {
    SCOPED_TRACE(sink);
    for (const auto& [args, status] : lines) {
      std::string shown;
      for (const auto& a : args) shown += a + " ";
      SCOPED_TRACE(shown);
      int fds[2] = {-1, -1};
      if (sink[2] == 'c') {
        ASSERT_EQ(0, ::pipe(fds));
        ::close(fds[0]);
      } else {
        fds[1] = ::open(dir.file("screen.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      }
      const Spawned r = spawn(args, dir.path(), fds[1], 0);
      ::close(fds[1]);
      EXPECT_EQ(status, r.status);
    }
  }
  EXPECT_EQ("", dir.read("screen.txt"));
}

// Data files whose text has an unmistakable end after each record, so that the test can
// find every record end in the good text by itself.
std::string memo_data(int records) {
  std::string d = sjis("\"i\",\"MEM1\"\n");
  for (int i = 0; i < records; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "r%05d ", i);
    d += "\"D\",\"" + sjis("メモ") + head +
         std::string(static_cast<std::size_t>(i * 37 % 150), 'x') + "\"\r\n";
  }
  return d;
}
std::string address_data(int records) {
  std::string d = sjis("\"i\",\"NAME\",\"TEL1\",\"ADR1\"\r\n");
  for (int i = 0; i < records; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "\"D\",\"Name %05d\",\"03-0000-%04d\",\"Street %s\"\r\n", i,
                  i % 10000, std::string(static_cast<std::size_t>(i * 13 % 60), 'y').c_str());
    d += line;
  }
  return d;
}
std::string schedule_data(int records) {
  std::string d = sjis("\"i\",\"ETDY\",\"TIM1\",\"MEM1\"\r\n");
  for (int i = 0; i < records; ++i) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "\"D\",\"19940325\",\"1994032510%02d\",\"Meeting %05d %s\"\r\n", i % 60, i,
                  std::string(static_cast<std::size_t>(i * 29 % 90), 'z').c_str());
    d += line;
  }
  return d;
}

struct OutputKind {
  const char* option;  // "" for the layout
  std::string (*data)(int);
  const char* recordEnd;  // what ends every record of the good text, and nothing else
  const char* parser;     // read_exports.py's mode, or null
};

// The longest part of `good` that ends a record and fits in `room` bytes.
std::size_t whole_records(const std::string& good, const std::string& end, long long room) {
  if (room < static_cast<long long>(end.size())) return 0;
  const std::size_t at = good.rfind(end, static_cast<std::size_t>(room) - end.size());
  return at == std::string::npos ? 0 : at + end.size();
}

// A size limit in the middle of the text file, in every output kind: inside the first block,
// on a block boundary and far in. The file keeps the good text up to its last record that
// fitted whole, a calendar then gets its end, the message comes once and before the report,
// and the status is 1.
TEST(CutBack, EveryKindAtThreeLimits) {
  constexpr int kRecords = 3000;
  const OutputKind kinds[] = {
      {"", memo_data, "\r\n\r\n", nullptr},
      {"/d", memo_data, "\r\n\r\n", nullptr},
      {"--utf8", memo_data, "\n\n", nullptr},
      {"--json", memo_data, "}\n", "json"},
      {"--vcard", address_data, "END:VCARD\r\n", "vcard"},
      {"--ical", schedule_data, "END:VEVENT\r\n", "ical"},
  };
  const long long kLimits[] = {kBlock / 2 + 1, kBlock, 3 * kBlock + 12345};
  const bool parsers = python_has({"vobject", "icalendar"});
  const std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", kPinnedEpoch},
                                                  {"TZ", "Asia/Tokyo"}};
  TempDir dir;
  for (const OutputKind& kind : kinds) {
    SCOPED_TRACE(kind.option);
    dir.write("in.dat", kind.data(kRecords));
    std::vector<std::string> args = {"in.dat", "out.txt"};
    if (*kind.option != '\0') args.push_back(kind.option);
    const Spawned whole = spawn(args, dir.path(), -1, -1, env);
    ASSERT_EQ(0, whole.status) << whole.out;
    const std::string good = dir.read("out.txt");
    ASSERT_GT(good.size(), static_cast<std::size_t>(4 * kBlock));
    const bool calendar = kind.parser != nullptr && std::string(kind.parser) == "ical";
    const std::string recordEnd = kind.recordEnd;
    for (const long long limit : kLimits) {
      SCOPED_TRACE(limit);
      const Spawned r = spawn(args, dir.path(), -1, limit, env);
      EXPECT_EQ(1, r.status);
      EXPECT_BYTES(kMsgBufioWrite + report(kRecords), r.out);
      const std::string text = dir.read("out.txt");
      const std::string closing = calendar ? kCalendarEnd : "";
      const std::size_t kept =
          whole_records(good, recordEnd, limit - static_cast<long long>(closing.size()));
      ASSERT_GT(kept, 0u);
      EXPECT_BYTES(good.substr(0, kept) + closing, text);
      if (kind.parser != nullptr && parsers) {
        const RunResult back = read_back(kind.parser, dir.file("out.txt"));
        EXPECT_EQ(0, back.status) << back.out;
      }
    }
  }
  SKIP_OR_FAIL_WITHOUT(parsers, "python3-vobject or python3-icalendar");
}

// Appended to standard output, the text is cut back no further than where the run began:
// what the file held before stays, also when not even the first record fits.
TEST(CutBack, NeverBelowWhereTheRunBeganWriting) {
  TempDir dir;
  dir.write("in.dat", memo_data(2000));
  const std::string before = crlf("kept from before\n");
  const struct {
    long long room;  // bytes the limit leaves after what was there before
    bool someRecords;
  } cases[] = {{10, false}, {kBlock, true}, {2 * kBlock + 7, true}};
  ASSERT_EQ(0, spawn({"in.dat", "good.txt"}, dir.path()).status);
  const std::string good = dir.read("good.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    dir.write("out.txt", before);
    const int fd = ::open(dir.file("out.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const long long limit = static_cast<long long>(before.size()) + c.room;
    const Spawned r = spawn({"in.dat", "-"}, dir.path(), fd, limit);
    ::close(fd);
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(kMsgBufioWrite + report(2000), r.out);
    const std::size_t kept = whole_records(good, "\r\n\r\n", c.room);
    EXPECT_EQ(c.someRecords, kept > 0);
    EXPECT_BYTES(before + good.substr(0, kept), dir.read("out.txt"));
  }
}

// A device that takes nothing, as the text file or as standard output under the text:
// the write error is known, and shown, before the report.
TEST(FullDevice, TheWriteErrorComesBeforeTheReport) {
  TempDir dir;
  dir.write("in.dat", memo_data(3));
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const struct {
    std::vector<std::string> args;
    int outFd;  // -1: a pipe
  } cases[] = {
      {{"in.dat", "/dev/full"}, -1},
      {{"in.dat", "/dev/full", "--json"}, -1},
      {{"in.dat", "/dev/full", "--ical"}, -1},
      {{"in.dat", "/dev/full", "--utf8"}, -1},
      {{"in.dat", "-"}, full},  // the messages on standard error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Spawned r = spawn(c.args, dir.path(), c.outFd);
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(kMsgBufioWrite + report(3), r.out);
  }
  ::close(full);
}

// Names with terminal escapes in a message: on a terminal every control byte is a '?',
// through a pipe the bytes go as they are.
TEST(OutsideText, ControlBytesOnATerminal) {
  TempDir dir;
  dir.write("in.dat", memo_data(1));
  const std::string name = "a\x1b]0;T\x07\x1b[2Jb\x7f\x01";
  const std::string safe = "a?]0;T??[2Jb??";
  const struct {
    std::vector<std::string> args;
    const char* message;
    std::string shownName;
  } cases[] = {
      {{name + ".dat", "out.txt"}, kMsgDataOpen, name + ".dat"},
      {{"in.dat", "missing/" + name + ".txt"}, kMsgTextOpen, "missing/" + name + ".txt"},
      {{"in.dat", "out.txt", "/i" + name + ".itm"}, kMsgItemOpen, name + ".itm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string& shownName = c.shownName;

    RunOptions options;
    options.cwd = dir.path();
    const RunResult piped = run_lumarin_exe(c.args, options);
    EXPECT_EQ(1, piped.status);
    EXPECT_BYTES(message(c.message, shownName), piped.out);

    PtySession pty;
    std::vector<std::string> argv = {lumarin_exe()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(pty.start(argv, dir.path(), {{"LC_ALL", "C"}, {"LANG", "C"}}));
    EXPECT_EQ(1, pty.wait_exit());
    std::string maskedName = shownName;
    maskedName.replace(maskedName.find(name), name.size(), safe);
    EXPECT_NE(std::string::npos, pty.output().find(maskedName)) << pty.output();
    EXPECT_EQ(std::string::npos, pty.output().find('\x1b'));
    EXPECT_EQ(std::string::npos, pty.output().find('\x07'));
  }
}

// SOURCE_DATE_EPOCH stamps the calendar only when it is a time that a calendar holds;
// any other value gives way to the time of the run.
TEST(SourceDateEpoch, OutOfRangeIsTheTimeOfTheRun) {
  TempDir dir;
  dir.write("in.dat", schedule_data(1));
  const struct {
    const char* value;
    const char* stamp;  // null: the time of the run
  } cases[] = {
      {"0", "19700101T000000Z"},  {"253402300799", "99991231T235959Z"},
      {"253402300800", nullptr},  {"300000000000", nullptr},
      {"2534023007990", nullptr}, {"99999999999999999999999", nullptr},
      {"12x", nullptr},           {"-1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::time_t before = std::time(nullptr);
    RunOptions options;
    options.cwd = dir.path();
    options.env = {{"SOURCE_DATE_EPOCH", c.value}};
    ASSERT_EQ(0, run_lumarin_exe({"in.dat", "out.ics", "--ical"}, options).status);
    const std::time_t after = std::time(nullptr);
    const std::string text = dir.read("out.ics");
    const std::size_t at = text.find("DTSTAMP:");
    ASSERT_NE(std::string::npos, at);
    const std::string stamp = text.substr(at + 8, 16);
    if (c.stamp != nullptr) {
      EXPECT_EQ(c.stamp, stamp);
      continue;
    }
    std::vector<std::string> allowed;
    for (std::time_t t = before; t <= after; ++t) {
      char shown[32];
      std::strftime(shown, sizeof shown, "%Y%m%dT%H%M%SZ", std::gmtime(&t));
      allowed.push_back(shown);
    }
    EXPECT_NE(allowed.end(), std::find(allowed.begin(), allowed.end(), stamp)) << stamp;
  }
}

}  // namespace
