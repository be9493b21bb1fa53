// The text file in UTF-8: Shift-JIS bytes turned into UTF-8 through a table that the
// platform's converter fills once per run.
//
// One rule on every platform, whatever its converter says beyond it: a single byte 0x80,
// 0xA0 or 0xFD-0xFF, and a lead byte without a valid trail byte, are no character and
// become U+FFFD; a valid lead and trail that the converter does not map (an organizer
// code with no standard character) and a user-defined character (lead byte 0xF0 to 0xF9)
// become U+3013; control bytes stay as they are.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bufio/BUFIO.h"

// How many characters the run has put U+FFFD or U+3013 in place of: in UTF-8 output, and
// (counted by the reader of a UTF-8 data file) the geta mark in place of what had no form.
long long utf8_replaced();
void utf8_replaced_add(long long count);
void utf8_replaced_reset();

// Makes the code page 932 -> UTF-8 table, once; only runs that write UTF-8 call it.
// Returns false when the platform converter cannot be had.
bool utf8_table_init();
// Appends the UTF-8 form of the Shift-JIS bytes [bytes, bytes + length) to `out`
// (U+FFFD for no character, U+3013 for an unmapped valid pair, control bytes as they are).
// REQUIRES: utf8_table_init() returned true.
void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out);
// The same written to `handle` in pieces of a few kilobytes, without a store between.
void sjis_to_utf8_write(const unsigned char* bytes, std::size_t length, BufioHandle handle);
// The same one character at a time, without the fast path for runs of ASCII: the
// reference that a test holds sjis_to_utf8 to.
void sjis_to_utf8_plain(const unsigned char* bytes, std::size_t length, std::string& out);

// For a walk that converts the text itself (the exports' fields): one character's UTF-8
// packed into a word, first byte lowest, its length in the top byte where it has three
// bytes or fewer; a four-byte character fills the word, its top byte 0x80 or above.
using Utf8Packed = uint32_t;
inline constexpr int kUtf8LengthShift = 24;
// U+FFFD, for no character, and U+3013, for a pair without one, packed.
inline constexpr Utf8Packed kUtf8NoCharacter = 0xBDBFEF | 3u << kUtf8LengthShift;
inline constexpr Utf8Packed kUtf8Unmapped = 0x9380E3 | 3u << kUtf8LengthShift;

// Stores the word's four bytes at `out`, first byte first.
inline void utf8_store(unsigned char* out, Utf8Packed packed) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &packed, sizeof packed);
  } else {
    for (std::size_t i = 0; i < sizeof packed; ++i) {
      out[i] = static_cast<unsigned char>(packed >> (8 * i));
    }
  }
}
// Stores the character at `out` (room for four bytes) and returns the place after it.
inline unsigned char* utf8_put(unsigned char* out, Utf8Packed packed) {
  utf8_store(out, packed);
  return out + std::min<Utf8Packed>(packed >> kUtf8LengthShift, sizeof packed);
}
// The same where no character takes four bytes (utf8_four_bytes() false): the length is
// the top byte.
inline unsigned char* utf8_put_short(unsigned char* out, Utf8Packed packed) {
  utf8_store(out, packed);
  return out + (packed >> kUtf8LengthShift);
}
inline constexpr std::size_t kAsciiStep = 16;  // bytes of ASCII copied at once

// The pair table's index of the two bytes at `two`: first + 256 * second.
inline std::size_t utf8_pair_index(const unsigned char* two) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t both;
    std::memcpy(&both, two, sizeof both);
    return both;
  } else {
    return two[0] | static_cast<std::size_t>(two[1]) << 8;
  }
}

// A pair whose character takes three bytes of UTF-8, as nearly all do: its packed form
// is at least this, and no other is where no character takes four.
inline constexpr Utf8Packed kUtf8ThreeBytes = Utf8Packed{3} << kUtf8LengthShift;

// Converts the run of pairs whose characters take three bytes from `pos` on, none
// beginning at `stop` or later (a pair's second byte is at `stop` at most), by a pair
// table without four-byte characters, moving `o` (room for a four-byte store at each);
// returns where the run ends. Eight at a time, one bound check for them.
inline std::size_t utf8_pair_run(const unsigned char* line, std::size_t pos, std::size_t stop,
                                 const Utf8Packed* pairs, unsigned char*& o) {
  constexpr std::size_t kStep = 16;  // bytes of eight pairs
  for (; pos + kStep <= stop + 1; pos += kStep) {
    for (std::size_t i = 0; i < kStep; i += 2) {
      const Utf8Packed packed = pairs[utf8_pair_index(line + pos + i)];
      if (packed < kUtf8ThreeBytes) return pos + i;
      utf8_store(o, packed);
      o += 3;
    }
  }
  Utf8Packed packed;
  while (pos < stop && (packed = pairs[utf8_pair_index(line + pos)]) >= kUtf8ThreeBytes) {
    utf8_store(o, packed);
    o += 3;
    pos += 2;
  }
  return pos;
}

// The tables that sjis_to_utf8 converts by (REQUIRES: utf8_table_init() returned true):
// a byte on its own, and a pair by first byte + 256 * second byte, 0 where the pair is
// no character the converter knows (a valid pair among them becomes U+3013).
const Utf8Packed* utf8_single_table();
const Utf8Packed* utf8_pair_table();
// True when every byte below 0x80 is its own character.
bool utf8_ascii_as_is();
// True when some character takes four bytes of UTF-8.
bool utf8_four_bytes();
