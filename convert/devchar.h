// The organizer's private double-byte codes and their standard Shift-JIS forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/buffers.h"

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

// Converts the character whose lead byte stands at LineBuffer[pos] in place. A lead byte
// without a valid trail byte becomes 0x01; codes in no rule and no row stay as they are.
// Every replacement is two bytes, so nothing in the line moves. A pos outside the line,
// or on a byte that is not a lead byte, is left alone.
void map_device_char(Cursor pos);
