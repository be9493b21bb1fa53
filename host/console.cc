#include "host/console.h"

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
// Shift-JIS to UTF-8, opened the first time a UTF-8 terminal is met.
iconv_t toUtf8 = reinterpret_cast<iconv_t>(-1);

constexpr char kReplacement = '?';       // a byte that is not Shift-JIS, on a UTF-8 terminal
constexpr std::size_t kChunkSize = 512;  // bytes of UTF-8 produced per iconv call

void write_raw(const char* bytes, std::size_t length) {
  if (length > 0) std::fwrite(bytes, 1, length, stdout);
}

// Decided at every write, not once: standard output or the locale may differ between the
// calls of a test program, and the console writes a few lines per run at most.
bool utf8_terminal() {
  return isatty(STDOUT_FILENO) && charconv_locale_is_utf8();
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

// The one converter hook: text from outside (a file name) on its way into a message.
void write_outside(const char* text) {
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

void write_number(long long value) {
  const std::string digits = std::to_string(value);
  console_write(digits.data(), digits.size());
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

void console_puts(const char* text) {
  console_write(text, std::strlen(text));
}

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* at = format;
  while (const char* percent = std::strchr(at, '%')) {
    if (percent > at) console_write(at, static_cast<std::size_t>(percent - at));
    at = percent + 2;
    if (percent[1] == 's') {
      write_outside(va_arg(args, const char*));
    } else if (percent[1] == 'd') {
      write_number(va_arg(args, int));
    } else if (std::strncmp(percent + 1, "lld", 3) == 0) {
      write_number(va_arg(args, long long));
      at = percent + 4;
    } else if (percent[1] == '%') {
      console_write("%", 1);
    } else {
      console_write("%", 1);  // no conversion of ours: shown as written
      at = percent + 1;
    }
  }
  console_puts(at);
  va_end(args);
}

void console_flush() {
  std::fflush(stdout);
}

void console_capture(std::string* sink) {
  if (!captureSink && sink) std::fflush(stdout);
  captureSink = sink;
}
