// The POSIX side of the test helpers: iconv, mkdtemp, fork and exec.
#include "testutil_posix.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "testutil.h"

namespace {

// Converts fixture text between encodings, makes temporary directories, and runs a program as a
// child process with its three standard streams on pipes. Both encoding helpers share one iconv
// loop and differ in whether an undecodable byte aborts or is written as an escape. For a run, the
// parent feeds and drains the pipes in one poll loop until both outputs close, and then collects
// the exit status.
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
    // E2BIG only means that chunk is full: its bytes are already in out and inp has moved on, so
    // the next round continues with an empty chunk.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (strict) {
        std::fprintf(stderr, "cannot convert fixture text to %s at byte %zu\n", to,
                     inbuf.size() - inleft);
        std::abort();
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*inp));
      out += hex;
      // Stepping over a single byte lets the next one be tried as the start of a character.
      ++inp;
      --inleft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string sjis(std::string_view text) {
  return convert(text, "CP932", "UTF-8", true);
}

std::string utf8(std::string_view bytesIn) {
  return convert(bytesIn, "UTF-8", "CP932", false);
}

std::filesystem::path fs_path(const std::string& name) {
  return std::filesystem::path(name);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumarin-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buf.data();
}

bool TempDir::exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return ::lstat(file(name).c_str(), &st) == 0;
}

void set_env(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

bool tools_required() {
  return std::getenv("CI") != nullptr;
}

pid_t fork_flushed() {
  std::fflush(nullptr);
  return fork();
}

pid_t forkpty_flushed(int* master, const struct winsize* size) {
  std::fflush(nullptr);
  return forkpty(master, nullptr, nullptr, size);
}

RunResult run_lumarin_exe(const std::vector<std::string>& args, const RunOptions& options) {
  std::string exe = options.exe.empty() ? lumarin_exe() : options.exe;
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) std::abort();
  pid_t pid = fork_flushed();
  if (pid < 0) std::abort();
  if (pid == 0) {
    setsid();  // no controlling terminal: the run never reads the developer's keyboard
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must drop its own copy of inPipe[1] too, or it would never see end of file on
    // standard input.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
    // An ignored SIGPIPE survives exec, and the parent ignores it once a run has had stdinBytes.
    signal(SIGPIPE, SIG_DFL);
    // A failed chdir shows as status 126, a failed execv as 127.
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
  // While the parent held these write ends, its reads would never reach end of file and the loop
  // below would not finish.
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
    // POLLOUT promises only some room. A blocking write of a large input could hang while the
    // child itself waits for its output to be drained.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    // A child that exits without reading its input then makes write fail instead of killing the
    // test program.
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
        // After a short write the rest goes out in later rounds: with 65536 of 100000 bytes taken,
        // the next write offers 34464.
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
  result.rawOut = result.out;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // A child killed by SIGKILL (9) gives 137.
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

// The full path of an executable `name` on PATH, or "".
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry is skipped, not taken as the current directory.
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}
