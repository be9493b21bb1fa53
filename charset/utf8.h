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

// Makes the code page 932 -> UTF-8 table, once; only runs that write UTF-8 call it.
// Returns false when the platform converter cannot be had.
bool utf8_table_init();
// Appends the UTF-8 form of the Shift-JIS bytes [bytes, bytes + length) to `out`
// (U+FFFD for no character, U+3013 for an unmapped valid pair, control bytes as they are).
// REQUIRES: utf8_table_init() returned true.
void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out);
// How many user-defined characters UTF-8 output has held as U+3013 in this process: every
// conversion by these tables counts them (the report says how many).
extern long long Utf8UserCodesReplaced;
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
// The tables that sjis_to_utf8 converts by (REQUIRES: utf8_table_init() returned true):
// a byte on its own, and a pair by first byte + 256 * second byte, 0 where the pair is
// no character.
const Utf8Packed* utf8_single_table();
const Utf8Packed* utf8_pair_table();
// U+3013 as the pair table holds it, for a pair with no standard character.
inline constexpr Utf8Packed kUtf8Unmapped = 0x9380E3 | 3u << kUtf8LengthShift;
// Counts the pair at `pair` when the table gave it U+3013 for a user-defined character
// (lead 0xF0 to 0xF9). One compare in the common case: U+3013 is rare.
inline constexpr unsigned char kFirstUserLead = 0xF0;
inline constexpr unsigned char kLastUserLead = 0xF9;
inline void utf8_count_user_code(Utf8Packed packed, const unsigned char* pair) {
  if (packed == kUtf8Unmapped && pair[0] >= kFirstUserLead && pair[0] <= kLastUserLead) {
    ++Utf8UserCodesReplaced;
  }
}
// True when every byte below 0x80 is its own character.
bool utf8_ascii_as_is();
// True when some character takes four bytes of UTF-8.
bool utf8_four_bytes();
