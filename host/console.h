// Console output: every message of the program goes through here, as Shift-JIS bytes.
//
// The console is standard output, or standard error when the text file is standard output.
// It receives the bytes unchanged, except when it is a terminal whose locale charset is
// UTF-8: then they are transcoded to UTF-8 for display. Tests can capture the output in
// memory instead.
#pragma once

#include <cstddef>
#include <string>

// What console_write is given: the system's own Shift-JIS text, or text from outside
// (a file name as typed), which a UTF-8 terminal shows as it is.
enum ConsoleText { kConsoleShiftJis, kConsoleOutside };

// Writes `length` bytes to the console; every byte of console output leaves here.
void console_write(const char* bytes, std::size_t length, ConsoleText kind = kConsoleShiftJis);
// The one converter hook: a NUL-terminated text from outside (a file name) on its way
// into a message; each platform decides its bytes.
void console_write_outside(const char* text);
// Text from outside as a terminal is given it: each control byte (below 0x20, and 0x7F)
// as '?', so that a file name cannot move the cursor, retitle the window or clear the
// screen. The bytes of Shift-JIS and UTF-8 characters are never control bytes.
std::string console_terminal_safe(const char* text);
// Writes a NUL-terminated Shift-JIS string.
void console_puts(const char* text);
// Writes a message: its own text is Shift-JIS, with at most one conversion, %s, %d or
// %lld (%% is a percent sign). The text for %s comes from outside and goes through the
// one converter hook: as typed to a UTF-8 terminal, and into Shift-JIS output (a pipe,
// a file) in code page 932 when the locale is UTF-8 and the text has that form.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes what the console still holds to its stream.
void console_flush();
// Sends the console to standard error (1) or back to standard output (0).
void console_use_error_stream(int on);
// 1 once a console write or flush has failed (a full disk, a closed pipe), else 0.
int console_had_error();
// Opens /dev/null on standard input, output or error where one is closed, so that no file
// the program opens takes its number.
void console_guard_standard_streams();

// While `sink` is not null, console output is appended to *sink (raw Shift-JIS)
// instead of going to standard output. For tests and fuzzers.
void console_capture(std::string* sink);
