// What the vCard, iCalendar and notes writers make of a field beyond its text, where
// apps rely on the form: telephone types, the prefecture of an address, the postal
// code, check marks as categories, and titles cut to a length a list shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/record.h"

// The TYPE of a telephone number: "CELL" for 070, 080 and 090 numbers (blanks and
// hyphens aside), else "WORK,VOICE" on an office's card, else "HOME,VOICE".
std::string_view phone_type(std::string_view number, bool office);

// The prefecture that `address` begins with, or "" (one of the 47 names, whole).
std::string_view prefecture_of(std::string_view address);

// A postal code of 7 digits as NNN-NNNN; any other text as it is.
std::string postal_code(std::string_view code);

// "暑1": the check field's label (CHK1 to CHK4) and its value, as the layout shows it;
// "" for a field of another tag.
std::string check_category(const ExportField& field);
// The CATEGORIES property of the check fields `checks`, folded into `out` (`line` its
// scratch store); nothing without any.
void categories_line(const std::vector<const ExportField*>& checks, std::string& line,
                     std::string& out);

// Display columns of UTF-8 text: 1 for ASCII and half-width katakana, 2 for the rest.
std::size_t display_columns(std::string_view text);
// Bytes of the longest start of `text` that takes at most `columns` columns, cut at a
// character boundary.
std::size_t columns_prefix(std::string_view text, std::size_t columns);

// A title of at most kTitleColumns columns: `line` itself when it fits, else its first
// kTitleColumns - 2 columns, cut at a character boundary, and "…", made in `store`.
inline constexpr std::size_t kTitleColumns = 60;
std::string_view cut_title(std::string_view line, std::string& store);

// The title of an entry without memo text: its kind and its start as the layout writes
// them ("予定 1994/05/01 14:00", "ToDo 1994/04/10迄", "メモ"). `start` is the entry's
// start, `due` a to-do's due date; either may be null.
std::string kind_title(RecordKind kind, const ExportField* start, const ExportField* due);
