// JSON Lines (one JSON text per line, RFC 8259): every record as one object, a "T"
// line's title as another, in file order, each ended by a line feed.
#pragma once

#include <string>
#include <string_view>

#include "convert/export.h"

// Appends `text` (UTF-8) as a JSON string, quotes included: quotation mark and reverse
// solidus escaped, line feed and TAB as \n and \t, every other control character as
// \u00XX.
void json_append_string(std::string_view text, std::string& out);
// {"kind":"address","record":1,"line":3,"fields":{"NAME":"...",...}} and a line feed.
// A tag named again in its header is keyed "TAG#2", "TAG#3", ...; dates and times are
// written in their ISO 8601 form ("1994-03-25", "1994-03-25T10:00").
void json_write_record(const ExportRecord& record, std::string& out);
// {"title":"...","line":N} and a line feed.
void json_write_title(std::string_view title, long long line, std::string& out);
