// Shift-JIS byte classes and the ASCII-only case folding that tags, line kinds and
// options use.
#pragma once

#include <cstddef>
#include <string>

// A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one double-byte
// character, two display columns wide.
constexpr bool is_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A valid second byte of a double-byte character.
constexpr bool is_trail_byte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes in the character that starts at `at`: a lead byte takes the byte after it along,
// so a double-byte character is never cut in two. A lead byte followed by a byte that
// cannot be a second byte ("/" among them) stands alone: the file system splits a path on
// every "/", and so must we, or a name ending in a stray lead byte would swallow the
// separator after it.
inline std::size_t char_bytes(const std::string& s, std::size_t at) {
  if (is_lead_byte(static_cast<unsigned char>(s[at])) && at + 1 < s.size() &&
      is_trail_byte(static_cast<unsigned char>(s[at + 1]))) {
    return 2;
  }
  return 1;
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
