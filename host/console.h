// Console output: every message of the program goes through here, as Shift-JIS bytes.
//
// The console is standard output, or standard error when the text file is standard output.
// It receives the bytes unchanged, except when it is a terminal whose locale charset is
// UTF-8: then they are transcoded to UTF-8 for display. Tests can capture the output in
// memory instead.
#pragma once

#include <cstddef>
#include <string>

// Writes `length` Shift-JIS bytes to the console.
void console_write(const char* bytes, std::size_t length);
// Writes a NUL-terminated Shift-JIS string.
void console_puts(const char* text);
// printf-style formatting, then console_write. The format is Shift-JIS.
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
