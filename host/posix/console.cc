#include "host/console.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/charconv.h"

namespace {

// Where console output goes instead of standard output while a test captures it.
std::string* captureSink = nullptr;
// The stream the console writes to, and whether a write to it has failed.
std::FILE* stream = stdout;
bool failed = false;
// Shift-JIS to UTF-8, opened the first time a UTF-8 terminal is met.
iconv_t toUtf8 = reinterpret_cast<iconv_t>(-1);

constexpr char kReplacement = '?';       // a byte that is not Shift-JIS, on a UTF-8 terminal
constexpr std::size_t kChunkSize = 512;  // bytes of UTF-8 produced per iconv call

void write_raw(const char* bytes, std::size_t length) {
  if (length > 0 && std::fwrite(bytes, 1, length, stream) != length) failed = true;
}

// Decided at every write, not once: standard output or the locale may differ between the
// calls of a test program, and the console writes a few lines per run at most.
bool utf8_terminal() {
  return isatty(fileno(stream)) && charconv_locale_is_utf8();
}

// Writes Shift-JIS bytes as UTF-8. A byte that does not decode is shown as '?'.
void write_transcoded(const char* bytes, std::size_t length) {
  if (toUtf8 == reinterpret_cast<iconv_t>(-1)) {
    toUtf8 = iconv_open("UTF-8", "CP932");
    if (toUtf8 == reinterpret_cast<iconv_t>(-1)) {
      write_raw(bytes, length);
      return;
    }
  }
  iconv(toUtf8, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = length;
  char chunk[kChunkSize];
  while (inLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t result = iconv(toUtf8, &in, &inLeft, &out, &outLeft);
    write_raw(chunk, static_cast<std::size_t>(out - chunk));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL (a lead byte at the end): show the byte and go on after it.
      write_raw(&kReplacement, 1);
      ++in;
      --inLeft;
      iconv(toUtf8, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

}  // namespace

void console_write(const char* bytes, std::size_t length, ConsoleText kind) {
  if (captureSink) {
    captureSink->append(bytes, length);
  } else if (kind == kConsoleShiftJis && utf8_terminal()) {
    write_transcoded(bytes, length);
  } else {
    write_raw(bytes, length);
  }
}

// The one converter hook: text from outside (a file name) on its way into a message.
void console_write_outside(const char* text) {
  std::string safe;
  if (!captureSink && isatty(fileno(stream))) {
    safe = console_terminal_safe(text);
    text = safe.c_str();
  }
  const std::size_t length = std::strlen(text);
  if (!captureSink && utf8_terminal()) {
    console_write(text, length, kConsoleOutside);
    return;
  }
  std::string converted;
  if (charconv_outside_to_cp932(std::string_view(text, length), converted)) {
    console_write(converted.data(), converted.size());
    return;
  }
  console_write(text, length);
}

void console_flush() {
  if (std::fflush(stream) != 0) failed = true;
}

void console_capture(std::string* sink) {
  if (!captureSink && sink) std::fflush(stream);
  captureSink = sink;
}

void console_use_error_stream(int on) {
  std::FILE* wanted = on ? stderr : stdout;
  if (wanted == stream) return;
  console_flush();
  stream = wanted;
}

int console_had_error() {
  return failed ? 1 : 0;
}

void console_guard_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the ones below it are open.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}
