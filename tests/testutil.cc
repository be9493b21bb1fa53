#include "testutil.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bufio/BUFIO.h"
#include "convert/buffers.h"
#include "convert/items.h"
#include "convert/plain_run.h"
#include "convert/settings.h"
#include "host/console.h"
#include "host/messages.h"

namespace {

std::string convert(std::string_view in, const char* to, const char* from, bool strict) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv_open(%s, %s) failed\n", to, from);
    std::abort();
  }
  std::string out;
  std::vector<char> inbuf(in.begin(), in.end());
  char* inp = inbuf.data();
  size_t inleft = inbuf.size();
  char chunk[4096];
  while (inleft > 0) {
    char* outp = chunk;
    size_t outleft = sizeof chunk;
    size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(chunk, static_cast<size_t>(outp - chunk));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (strict) {
        std::fprintf(stderr, "cannot convert fixture text to %s at byte %zu\n", to,
                     inbuf.size() - inleft);
        std::abort();
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*inp));
      out += hex;
      ++inp;
      --inleft;
    }
  }
  iconv_close(cd);
  return out;
}

std::string printable(std::string_view s) {
  std::string text = utf8(s);
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string hex_around(std::string_view s, size_t at) {
  size_t from = at >= 16 ? at - 16 : 0;
  size_t to = std::min(s.size(), at + 32);
  std::ostringstream os;
  os << "@" << from << ":";
  char hex[8];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(hex, sizeof hex, i == at ? " [%02X]" : " %02X", static_cast<unsigned char>(s[i]));
    os << hex;
  }
  if (at >= s.size()) os << " [end]";
  return os.str();
}

}  // namespace

std::string sjis(std::string_view text) {
  return convert(text, "CP932", "UTF-8", true);
}

std::string utf8(std::string_view bytesIn) {
  return convert(bytesIn, "UTF-8", "CP932", false);
}

std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(static_cast<unsigned char>(v));
  return out;
}

::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, actual "
         << actual.size() << ")\n"
         << "expected hex " << hex_around(expected, at) << "\n"
         << "actual   hex " << hex_around(actual, at) << "\n"
         << "--- expected ---\n"
         << printable(expected) << "\n--- actual ---\n"
         << printable(actual) << "\n---";
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumarin-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again so that a test that locked a folder can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::write(const std::string& name, std::string_view content) const {
  std::filesystem::path p(file(name));
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  write_file(p.string(), content);
}

std::string TempDir::read(const std::string& name) const {
  return read_file(file(name));
}

bool TempDir::exists(const std::string& name) const {
  struct stat st;
  return ::lstat(file(name).c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string lumarin_exe() {
  return LUMARIN_EXE;
}
std::string source_dir() {
  return LUMARIN_SOURCE_DIR;
}

RunResult run_lumarin_exe(const std::vector<std::string>& args, const RunOptions& options) {
  std::string exe = options.exe.empty() ? lumarin_exe() : options.exe;
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    setsid();  // no controlling terminal: the run never reads the developer's keyboard
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
    signal(SIGPIPE, SIG_DFL);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.env) {
      if (value == "\x01unset") {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  // Feed stdin and drain both outputs without blocking on any one of them.
  RunResult result;
  size_t fed = 0;
  int inFd = inPipe[1];
  if (options.stdinBytes.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
  }
  int outFd = outPipe[0], errFd = errPipe[0];
  while (outFd >= 0 || errFd >= 0) {
    struct pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == inFd) {
        ssize_t w = ::write(fd, options.stdinBytes.data() + fed, options.stdinBytes.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        if (w < 0 || fed == options.stdinBytes.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r <= 0) {
        close(fd);
        if (fd == outFd)
          outFd = -1;
        else
          errFd = -1;
      } else {
        (fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      }
    }
  }
  if (inFd >= 0) close(inFd);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

long long load_line(std::string_view line) {
  LineBuffer.bytes.assign(line.begin(), line.end());
  LineBuffer.bytes.push_back(0);
  LineBuffer.length = line.size();
  size_t n = 0;
  while (n < line.size() && line[n] != '\0') ++n;
  return static_cast<long long>(n);
}

std::string out_text(long long outIndex) {
  if (outIndex < 0) return "";
  return std::string(reinterpret_cast<const char*>(OutBuffer.bytes.data()),
                     static_cast<size_t>(outIndex) + 1);
}

// The full path of an executable `name` on PATH, or "".
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

void reset_engine() {
  console_capture(nullptr);
  settings_reset();
  bufio_closeall();
  bufio_clear_error();
  ItemList = ItemTable();
  OutBuffer = OutStore();
  TextPlainRuns = true;
}

std::string report(long long count) {
  char text[128];
  std::snprintf(text, sizeof text, kMsgReport, count);
  return text;
}

std::string message(const char* format, const std::string& value) {
  std::vector<char> text(std::string(format).size() + value.size() + 1);
  std::snprintf(text.data(), text.size(), format, value.c_str());
  return text.data();
}

const std::vector<std::vector<std::string>>& help_command_lines() {
  static const std::vector<std::vector<std::string>> kLines = {
      {},
      {"/h"},
      {"/H"},
      {"-h"},
      {"-H"},
      {"/?"},
      {"-?"},
      {"in.dat", "/h", "out.txt"},  // between the names
      {"in.dat", "out.txt", "/h"},  // after both names
      {"in.dat", "out.txt", "-H"},
      {"-H", "in.dat", "out.txt"},  // before them
      {"in.dat", "/?", "out.txt"},
      {"/h", "/m5"},                      // help comes first, so the margin is never looked at
      {"in.dat", "/h", "x", "y"},         // later arguments are not looked at either
      {"/t", "/s", "in.dat", "-?", "x"},  // among other options, before the count is checked
  };
  return kLines;
}

const std::vector<RefusedCommandLine>& refused_command_lines() {
  const auto margin = [](int value) {
    char text[256];
    std::snprintf(text, sizeof text, kMsgMarginTooSmall, value);
    return std::string(text);
  };
  static const std::vector<RefusedCommandLine> kLines = {
      {{"a.dat"}, kMsgParamCount},
      {{"a.dat", "b.txt", "c.txt"}, kMsgParamCount},
      {{"/t", "/d"}, kMsgParamCount},
      {{"/t", "/m20", "/ia.itm"}, kMsgParamCount},
      {{"a.dat", "b.txt", "/m"}, margin(0)},
      {{"/m9", "a.dat", "b.txt"}, margin(9)},
      {{"a.dat", "b.txt", "/m9"}, margin(9)},
      {{"a.dat", "b.txt", "/m-3"}, margin(-3)},
      {{"a.dat", "b.txt", "-M+"}, margin(0)},
      {{"a.dat", "b.txt", "/m 1 2"}, margin(1)},
      {{"a.dat", "b.txt", "/m-99999"}, margin(-32768)},
      // the margin is tested as it comes: a help option after it is never reached
      {{"a.dat", "b.txt", "/m5", "/h"}, margin(5)},
      {{"a.dat", "b.txt", "/m5", "/m20"}, margin(5)},
      // a margin refusal comes before the count of file names is known
      {{"a.dat", "/m3"}, margin(3)},
  };
  return kLines;
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}
