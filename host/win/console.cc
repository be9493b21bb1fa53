#include "host/console.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "host/win/win32.h"

namespace {

// Where console output goes instead of standard output while a test captures it.
std::string* captureSink = nullptr;
// The stream the console writes to, and whether a write to it has failed.
DWORD stream = STD_OUTPUT_HANDLE;
bool failed = false;

bool write_all(HANDLE handle, const char* bytes, std::size_t length) {
  while (length > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(length), &put, nullptr) || put == 0) {
      return false;
    }
    bytes += put;
    length -= put;
  }
  return true;
}

// A console shows UTF-16 whatever its code page; a file or pipe gets the Shift-JIS bytes
// with CR LF line ends, as text files have them here.
void write_out(const char* bytes, std::size_t length) {
  if (length == 0) return;
  HANDLE out = GetStdHandle(stream);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    failed = true;
    return;
  }
  DWORD consoleMode = 0;
  if (GetConsoleMode(out, &consoleMode)) {
    const std::wstring text = win_wide_text(bytes, length);
    DWORD put = 0;
    if (!WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
      failed = true;
    }
    return;
  }
  std::string lines;
  lines.reserve(length + length / 8);
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\n') lines += '\r';
    lines += bytes[i];
  }
  if (!write_all(out, lines.data(), lines.size())) failed = true;
}

}  // namespace

void console_write(const char* bytes, std::size_t length, ConsoleText) {
  if (captureSink) {
    captureSink->append(bytes, length);
  } else {
    write_out(bytes, length);
  }
}

// Names reach the program in their code page 932 form already (from the UTF-16
// command line), like the rest of the message.
void console_write_outside(const char* text) {
  DWORD consoleMode = 0;
  HANDLE out = GetStdHandle(stream);
  if (!captureSink && out != nullptr && out != INVALID_HANDLE_VALUE &&
      GetConsoleMode(out, &consoleMode)) {
    const std::string safe = console_terminal_safe(text);
    console_write(safe.data(), safe.size());
    return;
  }
  console_write(text, std::strlen(text));
}

void console_flush() {}  // every write goes out at once

void console_capture(std::string* sink) {
  captureSink = sink;
}

void console_use_error_stream(int on) {
  stream = on ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
}

int console_had_error() {
  return failed ? 1 : 0;
}

void console_guard_standard_streams() {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : streams) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    HANDLE null = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
}
