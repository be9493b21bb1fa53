// The organizer's private double-byte codes and their standard Shift-JIS forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "charset/controls.h"
#include "host/sjis.h"

inline constexpr std::size_t kDeviceCharRows = 94;
inline constexpr std::size_t kDeviceCharReplacementSize = 2;  // bytes per row

// Organizer codes (lead byte * 256 + trail byte) outside the fixed ranges, and their
// replacements two bytes a row in the same order. The replacements are one NUL-terminated
// string, so none holds a NUL; the row count is its length / 2.
struct DeviceCharTable {
  uint16_t codes[kDeviceCharRows];
  char replacements[kDeviceCharRows * kDeviceCharReplacementSize + 1];
};
extern const DeviceCharTable DeviceCharMap;

// The organizer's hiragana block, which skips the invalid trail byte 0x7F.
inline constexpr unsigned kDeviceHiraganaFirst = 0xEC40;
inline constexpr unsigned kDeviceHiraganaLast = 0xEC93;

// The standard form of every organizer code, by code (lead byte * 256 + trail byte):
// the two replacement bytes as high * 256 + low, or 0 where the code stays as it is.
// Built at compile time from the hiragana block and DeviceCharMap, so that the
// conversion costs one look-up per character whatever the code.
inline constexpr std::size_t kDeviceCodeCount = 0x10000;
extern const std::array<uint16_t, kDeviceCodeCount> DeviceCharLookup;

// Leads whose every character lies inside the unchanged kanji ranges: such a character
// is never converted, so only kana, symbols and the organizer's own rows need the table
// (which then stays small in the cache).
constexpr bool is_kanji_lead(unsigned char lead) {
  return (lead >= 0x89 && lead <= 0x97) || (lead >= 0x99 && lead <= 0xE9);
}

// Converts the character whose lead byte stands at `at` in place, `left` bytes (at least
// 1) of the line standing from `at` on. A lead byte without a valid trail byte becomes
// 0x01; codes in no rule and no row stay as they are. Every replacement is two bytes, so
// nothing in the line moves. A byte that is not a lead byte is left alone.
inline void device_char_in_place(unsigned char* at, std::ptrdiff_t left) {
  if (!is_lead_byte(at[0])) return;
  // Past the line's last byte stands its NUL, an invalid trail; reading it as 0 keeps
  // every read and write inside the line whatever the store holds behind it.
  const unsigned char trail = left > 1 ? at[1] : 0;
  if (!is_trail_byte(trail)) {
    // The byte after it stays, to be read on its own: it may be the field's closing quote.
    at[0] = kInvalidLead;
    return;
  }
  if (is_kanji_lead(at[0])) return;
  const uint16_t standard = DeviceCharLookup[at[0] * 256u + trail];
  if (standard == 0) return;
  at[0] = static_cast<unsigned char>(standard >> 8);
  at[1] = static_cast<unsigned char>(standard & 0xFF);
}

// The same conversion by the rules themselves: the fixed ranges, the hiragana arithmetic
// and a search of DeviceCharMap. Kept to check the look-up table against.
void device_char_in_place_by_rules(unsigned char* at, std::ptrdiff_t left);
