// The platform's character converter: code page 932 to UTF-8, one character at a time,
// and text from outside (typed, or from the environment) from the locale's encoding to
// code page 932.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes of UTF-8 that one code page 932 character can take.
inline constexpr std::size_t kMaxUtf8Char = 4;

// Opens the code page 932 to UTF-8 converter. False when the platform has none.
bool charconv_open();
// The UTF-8 form of the one character made of [bytes, bytes + length) (one or two bytes),
// as the platform converts it, into `out` (kMaxUtf8Char bytes). Returns its length; 0
// when the converter gives no single character of at most kMaxUtf8Char bytes for it.
// REQUIRES: charconv_open() returned true.
std::size_t charconv_char(const unsigned char* bytes, std::size_t length, unsigned char* out);
// Closes the converter; harmless when it is not open.
void charconv_close();

// The code page 932 form of the one character whose UTF-8 is [utf8, utf8 + length), as
// the platform converts it without a substitute of another look (no best fit), into `out`
// (two bytes). Returns its length, 1 or 2; 0 when code page 932 has no form of it or the
// platform has no converter. REQUIRES: the bytes are one valid UTF-8 character.
std::size_t charconv_cp932_char(const unsigned char* utf8, std::size_t length, unsigned char* out);

// True when the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8. Asked afresh each
// time, without changing the process's own locale.
bool charconv_locale_is_utf8();
// `text`, in UTF-8, in code page 932, whole or not at all: false, with `out` untouched,
// when `text` is not UTF-8 or holds a character that code page 932 lacks.
bool charconv_to_cp932(std::string_view text, std::string& out);
// Text from outside on its way into Shift-JIS output: true, with its code page 932 form in
// `out`, when the locale uses UTF-8 and the text has that form; false when it is to go as
// typed. ASCII text returns false at once, without asking for the locale.
bool charconv_outside_to_cp932(std::string_view text, std::string& out);
