#include "host/console.h"

#include <cstdarg>
#include <cstdio>

void console_write(const char* bytes, std::size_t length) { std::fwrite(bytes, 1, length, stdout); }
void console_puts(const char* text) { std::fputs(text, stdout); }
void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}
void console_flush() { std::fflush(stdout); }
void console_capture(std::string*) {}
