// Shift-JIS byte classes and the ASCII-only case folding that tags, line kinds and
// options use.
#pragma once

#include <cstddef>
#include <string_view>

// A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one double-byte
// character, two display columns wide.
constexpr bool is_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that can follow a lead byte: 0x40-0x7E or 0x80-0xFC (0x7F is not one).
constexpr bool is_trail_byte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes in the character that starts at s[at]: 2 for a lead byte followed by a trail
// byte inside `s`, else 1. A lead byte without its trail stands alone, so a byte that
// cannot be a trail ("/", a quote) is never swallowed by the stray lead before it.
constexpr std::size_t char_bytes(std::string_view s, std::size_t at) {
  return at + 1 < s.size() && is_lead_byte(static_cast<unsigned char>(s[at])) &&
                 is_trail_byte(static_cast<unsigned char>(s[at + 1]))
             ? 2
             : 1;
}

// Folds A-Z onto a-z and no other byte.
constexpr unsigned char ascii_lower(unsigned char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// 1 when the first `n` bytes of a and b are equal with A-Z folded onto a-z, else 0.
inline int equal_caseblind(const unsigned char* a, const unsigned char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return 0;
  }
  return 1;
}
