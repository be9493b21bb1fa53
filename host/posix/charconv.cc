/*
 * Converts between code page 932 and UTF-8 through iconv, one character or a whole text at a time.
 * Every conversion runs through convert_all, which takes its input whole or fails. The descriptor
 * toUtf8 lives from charconv_open to charconv_close, and charconv_char needs it open; toCp932 is
 * opened on first use, while charconv_to_cp932 opens and closes its own at each call.
 */
#include "host/charconv.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

iconv_t toUtf8 = kClosed;
iconv_t toCp932 = kClosed;
bool toCp932Tried = false;  // opened once per process; a failure is not asked again

// One whole conversion of `length` bytes; false on any byte iconv does not take.
bool convert_all(iconv_t cd, const char* bytes, std::size_t length, char* out, std::size_t room,
                 std::size_t& written) {
  // Puts the descriptor back into its initial state, since it is reused and an earlier conversion
  // may have failed midway.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = length;
  char* next = out;
  std::size_t outLeft = room;
  if (iconv(cd, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) return false;
  // A stateful encoding could still hold a shift; none of ours does, but flush anyway.
  if (iconv(cd, nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1)) return false;
  written = static_cast<std::size_t>(next - out);
  return inLeft == 0;
}

// The number of UTF-8 characters in `bytes`, counting lead bytes.
std::size_t utf8_chars(const unsigned char* bytes, std::size_t length) {
  std::size_t count = 0;
  // Continuation bytes have the top bits 10: in E3 81 82 only E3 counts, giving 1.
  for (std::size_t i = 0; i < length; ++i) count += (bytes[i] & 0xC0) != 0x80;
  return count;
}

}  // namespace

bool charconv_open() {
  if (toUtf8 == kClosed) toUtf8 = iconv_open("UTF-8", "CP932");
  return toUtf8 != kClosed;
}

std::size_t charconv_char(const unsigned char* bytes, std::size_t length, unsigned char* out) {
  std::size_t written = 0;
  if (!convert_all(toUtf8, reinterpret_cast<const char*>(bytes), length,
                   reinterpret_cast<char*>(out), kMaxUtf8Char, written)) {
    return 0;
  }
  // Bytes that convert cleanly but to several characters are refused too: "AB" counts as 2, so the
  // result is 0.
  return utf8_chars(out, written) == 1 ? written : 0;
}

std::size_t charconv_cp932_char(const unsigned char* utf8, std::size_t length, unsigned char* out) {
  if (!toCp932Tried) {
    toCp932 = iconv_open("CP932", "UTF-8");
    toCp932Tried = true;
  }
  if (toCp932 == kClosed) return 0;
  char converted[8];
  std::size_t written = 0;
  if (!convert_all(toCp932, reinterpret_cast<const char*>(utf8), length, converted,
                   sizeof converted, written) ||
      written == 0 || written > 2) {
    return 0;
  }
  // `out` is touched only here, with one or two bytes; `converted` is larger so that a longer
  // result can be seen and refused.
  std::memcpy(out, converted, written);
  return written;
}

void charconv_close() {
  if (toUtf8 != kClosed) iconv_close(toUtf8);
  toUtf8 = kClosed;
}

bool charconv_locale_is_utf8() {
  // Builds the locale that the environment asks for as a separate object, so the process's own
  // locale stays as it is.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const char* charset = nl_langinfo_l(CODESET, user);
  const bool utf8 =
      charset && (std::strcmp(charset, "UTF-8") == 0 || std::strcmp(charset, "utf8") == 0);
  freelocale(user);
  return utf8;
}

bool charconv_outside_to_cp932(std::string_view text, std::string& out) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Pure ASCII ends here before the locale is looked up; on false, console_write_outside sends the
  // text as it stands.
  return !ascii && charconv_locale_is_utf8() && charconv_to_cp932(text, out);
}

bool charconv_to_cp932(std::string_view text, std::string& out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == kClosed) return false;
  // A character never takes more bytes in code page 932 than in UTF-8.
  std::vector<char> converted(text.size() + 1);
  std::size_t written = 0;
  const bool whole =
      convert_all(cd, text.data(), text.size(), converted.data(), converted.size(), written);
  iconv_close(cd);
  if (!whole) return false;
  out.assign(converted.data(), written);
  return true;
}
