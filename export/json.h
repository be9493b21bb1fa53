// JSON Lines (one JSON text per line, RFC 8259): every record as one object, a "T"
// line's title as another, in file order, each ended by a line feed.
#pragma once

#include <string>
#include <string_view>

#include "export/json_string.h"
#include "export/record.h"

// "NAME": the key of a field under its header tag, quoted and escaped, with its colon.
std::string json_key(const HeaderTag& header);
// The same of a key's own text.
std::string json_key_of(const std::string& keyName);
// A key's text: `name`, or for a further field of the tag `name#number`.
std::string json_key_name(const std::string& name, int32_t number);
// {"kind":"address","record":1,"line":3,"fields":{"NAME":"...",...}} and a line feed.
// The field texts are a JSON string's content already (see export/field_text.h), and
// the keys made by json_key.
// A tag named again in its header is keyed "TAG#2", "TAG#3", ..., the next free number
// where another tag of the header is named so already; dates and times are
// written in their ISO 8601 form ("1994-03-25", "1994-03-25T10:00").
void json_write_record(const ExportRecord& record, std::string& out);
// {"title":"...","line":N} and a line feed.
void json_write_title(std::string_view title, long long line, std::string& out);
