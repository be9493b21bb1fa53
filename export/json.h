// JSON Lines (one JSON text per line, RFC 8259): every record as one object, a "T"
// line's title as another, in file order, each ended by a line feed.
#pragma once

#include <string>
#include <string_view>

#include "export/json_string.h"
#include "export/record.h"

// "NAME": the key of a field under its header tag, quoted and escaped, with its colon.
std::string json_key(const HeaderTag& header);
// {"kind":"address","record":1,"line":3,"fields":{"NAME":"...",...}} and a line feed.
// The field texts are a JSON string's content already (see export/field_text.h), and
// the keys made by json_key.
// A tag named again in its header is keyed "TAG#2", "TAG#3", ...; dates and times are
// written in their ISO 8601 form ("1994-03-25", "1994-03-25T10:00").
void json_write_record(const ExportRecord& record, std::string& out);
// {"title":"...","line":N} and a line feed.
void json_write_title(std::string_view title, long long line, std::string& out);
