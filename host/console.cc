#include "host/console.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
  if (!isatty(fileno(stream))) return false;
  // The user's LC_CTYPE, looked up without changing the process's own locale.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const char* charset = nl_langinfo_l(CODESET, user);
  bool utf8 = charset && (std::strcmp(charset, "UTF-8") == 0 || std::strcmp(charset, "utf8") == 0);
  freelocale(user);
  return utf8;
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

std::string vformat(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (size <= 0) return "";
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

std::string format_one(const char* piece, ...) __attribute__((format(printf, 1, 2)));
std::string format_one(const char* piece, ...) {
  va_list args;
  va_start(args, piece);
  std::string text = vformat(piece, args);
  va_end(args);
  return text;
}

bool is_flag(unsigned char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Formats the one conversion that starts at format[at] (its '%') with the next
// argument(s), appends the result to `out` and returns the index after it. '*' widths
// and precisions are written into the conversion as numbers, so that each conversion
// needs exactly one argument of its own type.
std::size_t format_conversion(const char* format, std::size_t at, va_list* args, std::string& out) {
  const auto* f = reinterpret_cast<const unsigned char*>(format);
  std::size_t p = at + 1;
  std::string piece = "%";
  while (is_flag(f[p])) piece += static_cast<char>(f[p++]);
  if (f[p] == '*') {
    int width = va_arg(*args, int);
    if (width < 0) piece += '-';
    piece += std::to_string(width < 0 ? -static_cast<long long>(width) : width);
    ++p;
  } else {
    while (is_digit(f[p])) piece += static_cast<char>(f[p++]);
  }
  if (f[p] == '.') {
    ++p;
    if (f[p] == '*') {
      int precision = va_arg(*args, int);
      if (precision >= 0) piece.append(".").append(std::to_string(precision));
      ++p;
    } else {
      piece += '.';
      while (is_digit(f[p])) piece += static_cast<char>(f[p++]);
    }
  }
  std::string length;
  while (f[p] == 'h' || f[p] == 'l' || f[p] == 'j' || f[p] == 'z' || f[p] == 't' || f[p] == 'L') {
    length += static_cast<char>(f[p++]);
  }
  unsigned char conv = f[p];
  if (conv == '\0') {
    out.append(format + at, p - at);  // a lone '%' at the end stands as it is
    return p;
  }
  ++p;
  piece += length;
  piece += static_cast<char>(conv);
  const char* s = piece.c_str();
  switch (conv) {
    case '%':
      out += '%';
      break;
    case 'd':
    case 'i':
      if (length == "ll") {
        out += format_one(s, va_arg(*args, long long));
      } else if (length == "l") {
        out += format_one(s, va_arg(*args, long));
      } else if (length == "j") {
        out += format_one(s, va_arg(*args, intmax_t));
      } else if (length == "z" || length == "t") {
        out += format_one(s, va_arg(*args, ptrdiff_t));
      } else {
        out += format_one(s, va_arg(*args, int));
      }
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (length == "ll") {
        out += format_one(s, va_arg(*args, unsigned long long));
      } else if (length == "l") {
        out += format_one(s, va_arg(*args, unsigned long));
      } else if (length == "j") {
        out += format_one(s, va_arg(*args, uintmax_t));
      } else if (length == "z" || length == "t") {
        out += format_one(s, va_arg(*args, size_t));
      } else {
        out += format_one(s, va_arg(*args, unsigned int));
      }
      break;
    case 'c':
      out += format_one(s, va_arg(*args, int));
      break;
    case 's':
      out += format_one(s, va_arg(*args, const char*));
      break;
    case 'p':
      out += format_one(s, va_arg(*args, void*));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (length == "L") {
        out += format_one(s, va_arg(*args, long double));
      } else {
        out += format_one(s, va_arg(*args, double));
      }
      break;
    default:
      // Not a conversion this console knows (%n among them): shown as written.
      out.append(format + at, p - at);
      break;
  }
  return p;
}

}  // namespace

void console_write(const char* bytes, std::size_t length) {
  if (captureSink) {
    captureSink->append(bytes, length);
  } else if (utf8_terminal()) {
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
  if (captureSink || !utf8_terminal()) {
    std::string text = vformat(format, args);
    va_end(args);
    console_write(text.data(), text.size());
    return;
  }
  // Only the format's own text is Shift-JIS; what stands for %s and %d (a file name as
  // the user typed it, a number) goes out unchanged.
  std::size_t at = 0;
  while (format[at] != '\0') {
    std::size_t runEnd = at;
    while (format[runEnd] != '\0' && format[runEnd] != '%') ++runEnd;
    if (runEnd > at) write_transcoded(format + at, runEnd - at);
    if (format[runEnd] == '\0') break;
    std::string value;
    at = format_conversion(format, runEnd, &args, value);
    write_raw(value.data(), value.size());
  }
  va_end(args);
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
