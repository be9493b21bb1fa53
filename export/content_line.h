// Content lines, the common form of vCard (RFC 2426) and iCalendar (RFC 5545): a name,
// its parameters, a colon and a value on one logical line, folded into lines of at most
// 75 octets. A line is assembled in a scratch string and folded into the output at its
// end; the output's line feeds become CR LF in the text file.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::size_t kFoldOctets = 75;  // octets of a folded line, its CR LF apart

// The bytes that a TEXT value escapes or replaces: backslash, semicolon, comma, and the
// control characters but TAB (0x7F among them).
constexpr bool content_needs_escape(unsigned char b) {
  return b == '\\' || b == ';' || b == ',' || (b < 0x20 && b != '\t') || b == 0x7F;
}
// Stores the TEXT escape of such a byte (or TAB, as it is) at `out`, room for three
// octets, and returns the place after it; a control character other than the line feed
// becomes U+FFFD, counted in `replaced`.
inline unsigned char* content_put_escape(unsigned char b, unsigned char* out, long long& replaced) {
  switch (b) {
    case '\\':
    case ';':
    case ',':
      *out++ = '\\';
      *out++ = b;
      return out;
    case '\n':
      *out++ = '\\';
      *out++ = 'n';
      return out;
    case '\t':
      *out++ = '\t';
      return out;
    default:  // any other control character
      *out++ = 0xEF;
      *out++ = 0xBF;
      *out++ = 0xBD;
      ++replaced;
      return out;
  }
}

// Starts `line` with the name and its parameters ("DTSTART;VALUE=DATE") and the colon.
void content_line_start(std::string& line, std::string_view nameAndParameters);
// Appends `text` (UTF-8) as a TEXT value: backslash, semicolon and comma escaped with a
// backslash, a line break as "\n"; TAB stays, and every other control character becomes
// U+FFFD, which the standards do not allow in a value.
void content_append_text(std::string& line, std::string_view text);
// The same through the string a run at a time: the plain form that the above is held to.
void content_append_text_plain(std::string& line, std::string_view text);
// Appends ASCII that needs no escaping (a date, a number, a component separator).
void content_append_raw(std::string& line, std::string_view ascii);
// Appends `line` to `out` folded: a line feed, then a blank, before each point where the
// next octet would pass kFoldOctets, never inside a UTF-8 character; then a line feed.
void content_line_fold(std::string_view line, std::string& out);
// A whole TEXT property: the line of `nameAndParameters` and `value` folded into `out`.
void content_text_line(std::string_view nameAndParameters, std::string_view value,
                       std::string& out);
// The same for a value that is escaped already (content_append_text's bytes).
void content_escaped_line(std::string_view nameAndParameters, std::string_view escaped,
                          std::string& out);
