// The record as the export writers see it (JSON Lines, vCard, iCalendar): its kind, its
// fields under their header tags, their texts in UTF-8 (see export/field_text.h), dates
// and times read, and its UID. The writers include this header and content_line.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/dates.h"
#include "export/field_text.h"
#include "host/clock.h"
#include "record/tags.h"

// The kind of a record, from the tags of its header line.
enum RecordKind : int16_t { kKindAddress, kKindTodo, kKindSchedule, kKindMemo };

// One field of the current header line, by field number.
struct HeaderTag {
  std::string name;  // UTF-8: the tag as the header gives it, "#7" where it gives none
  ExportTag tag = kTagOther;
  TagValue value = kTagValueText;  // what its values are read as
  int32_t repeat = 1;              // 2 for the second field of the same tag in this header, ...
  bool taken = true;               // the export takes the field (always without an item file)
  std::string jsonKey;  // in JSON Lines: the quoted key and its colon, made with the header
};

struct ExportField {
  const HeaderTag* header = nullptr;  // valid until the next header line
  std::string text;  // see export/field_text.h; in JSON Lines escaped for a JSON string
  // iCalendar's memo: `text` is its TEXT escape, made on the way, and `parts` the rest.
  bool escaped = false;
  EscapedParts parts;
  ValueKind kind = kValueText;
  CivilTime when;  // the date (and time) where kind is not kValueText
};

// The record that the loop has just read, as the writers see it.
struct ExportRecord {
  RecordKind kind = kKindMemo;
  long long number = 0;  // counted from 1, as the report counts
  long long line = 0;    // the record's line number in the data file
  char uid[37] = {};     // RFC 9562 version 8 UUID text, for writers that need one
  // The fields the export takes, in the line's order. The storage is reused from record
  // to record: only the first `count` belong to this record.
  std::vector<ExportField> fields;
  std::size_t count = 0;
};

// What the writers need of a run, set once as it begins.
struct ExportRunInfo {
  CivilTime stamp;  // the run's time in UTC (or SOURCE_DATE_EPOCH)
  // --tz: the calendar's date-times in UTC from the zone, a fixed offset (minutes east
  // of UTC) or the local zone that the driver chose; without it, floating times.
  bool utcTimes = false;
  bool fixedOffset = false;
  int32_t zoneOffset = 0;
};
extern ExportRunInfo ExportRun;

// The text of `text` up to its first line break.
inline std::string_view first_line(std::string_view text) {
  const std::size_t at = text.find('\n');
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// Writes "1994-03-25" or "1994-03-25T10:00" into `out` (at least 17 bytes) and returns
// its length.
inline std::size_t format_iso(const ExportField& field, char* out) {
  return format_iso(field.kind, field.when, out);
}

// The field's value as a reader sees it: the ISO form of a date, else the text.
inline std::string_view display_value(const ExportField& field, char* isoStore) {
  if (field.kind == kValueText) return field.text;
  return std::string_view(isoStore, format_iso(field, isoStore));
}

// Appends the "TAG: value" line of a field that no property of its own holds, after a line
// break unless `text` is empty: how the writers keep every other field in a note.
inline void append_tag_line(const ExportField& field, std::string& text) {
  char iso[17];
  if (!text.empty()) text.push_back('\n');
  text.append(field.header->name);
  text.append(": ");
  text.append(display_value(field, iso));
}
