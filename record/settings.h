// The run's settings, which the engine reads (the conversion loop, the header mapping and
// the free-text layout). The driver fills them from the command line before any file is
// opened; nothing changes them afterwards.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int16_t kDefaultMargin = 80;  // display columns
inline constexpr int16_t kMinMargin = 10;      // display columns

// What the text file holds: the layout (or /d), or one of the standard exports.
inline constexpr int16_t kExportNone = 0;
inline constexpr int16_t kExportJson = 1;   // JSON Lines, one object per record
inline constexpr int16_t kExportVcard = 2;  // vCard 3.0, address records
inline constexpr int16_t kExportIcal = 3;   // iCalendar, schedule, to-do and memo records
inline constexpr int16_t kExportNotes = 4;  // Markdown, the memos that iCalendar holds as journals

// The zone that the calendar's date-times are written in UTC from (--tz).
inline constexpr int16_t kZoneFloating = 0;  // none: wall-clock times as they are
inline constexpr int16_t kZoneFixed = 1;     // a fixed offset east of UTC
inline constexpr int16_t kZoneNamed = 2;     // the host's local zone, made the named one

// How the data file's characters are read: UTF-8 where the data says so, always
// Shift-JIS, or always UTF-8.
inline constexpr int16_t kFromAuto = 0;
inline constexpr int16_t kFromSjis = 1;
inline constexpr int16_t kFromUtf8 = 2;

struct RunSettings {
  int16_t margin = kDefaultMargin;   // wrap margin in display columns, never below 10
  std::string separator = "\n";      // written after every record; may be empty
  int16_t useSpaces = 0;             // 1: move to columns with spaces instead of TABs
  int16_t dataFormat = 0;            // 1: write every field behind its tag (/d)
  int16_t utf8 = 0;                  // 1: write the text file in UTF-8 (--utf8)
  int16_t exportKind = 0;            // kExport...: the last of /d and the exports wins
  int16_t from = kFromAuto;          // kFrom...: the data file's encoding (--from)
  std::string folder;                // not empty: the exports write one file per entry here
  int16_t zoneKind = kZoneFloating;  // kZone...
  int32_t zoneOffset = 0;            // kZoneFixed: minutes east of UTC
};

extern RunSettings Settings;

// Puts Settings back to its defaults. For tests and fuzzers.
void settings_reset();
