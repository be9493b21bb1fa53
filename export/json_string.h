// JSON strings (RFC 8259): which bytes need an escape, the escapes, and a whole string.
// The JSON Lines writer and the exports' field text, which escapes on the way, share them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes that a JSON string cannot hold as they are: quotation mark, reverse solidus
// and the control characters (0x7F among them, which JSON allows but is one all the same).
constexpr bool json_needs_escape(unsigned char b) {
  return b < 0x20 || b == '"' || b == '\\' || b == 0x7F;
}
// Appends the escape of such a byte: \" \\ \n \t, else \u00XX.
void json_append_escape(unsigned char b, std::string& out);
// The same stored at `out` (room for kJsonEscapeMax bytes); returns the place after it.
inline constexpr std::size_t kJsonEscapeMax = 6;
unsigned char* json_put_escape(unsigned char b, unsigned char* out);
// Appends `text` (UTF-8) as a JSON string, quotes included, every byte that needs it
// escaped.
void json_append_string(std::string_view text, std::string& out);
