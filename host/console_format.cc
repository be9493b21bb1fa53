/*
 * Cuts a format into literal stretches and conversions and hands each piece on at once, so a
 * message leaves in several writes, in order. Only a %s argument goes through
 * console_write_outside; literals and numbers go straight to console_write.
 */
#include <cstdarg>
#include <cstring>
#include <string>

#include "host/console.h"

// The message formatting that every platform shares; the bytes leave through the
// platform's console_write and console_write_outside.

namespace {

void write_number(long long value) {
  const std::string digits = std::to_string(value);
  console_write(digits.data(), digits.size());
}

}  // namespace

std::string console_terminal_safe(const char* text) {
  std::string shown(text);
  for (char& c : shown) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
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
    // A one-letter conversion is two bytes long; the branches for %lld and for an unknown letter
    // set `at` again. A lone % at the end takes the last branch and leaves `at` on the NUL.
    at = percent + 2;
    if (percent[1] == 's') {
      console_write_outside(va_arg(args, const char*));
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
