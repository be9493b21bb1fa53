// A field's text as the exports take it: what the layout would show, in UTF-8. Organizer
// characters converted, 0x0C and 0x1E dropped, 0x1F a line break ("\n"), TAB kept, and
// every other control byte (0x01 for a broken character among them) left as it is for the
// writer to escape or replace; in JSON Lines escaped for a JSON string on the way.
#pragma once

#include <cstddef>
#include <string>

// Makes the tables of the fast conversion, once. REQUIRES: utf8_table_init() returned true.
void field_text_begin();

// Converts the value [begin, end) of LineBuffer into `out` as the layout converts its
// characters; `memo` drops a leading "MEM1:". With `json`, what a JSON string cannot hold
// is escaped on the way (the writer's escapes), so that the text goes out as it stands.
// REQUIRES: field_text_begin() was called.
void field_text(std::size_t begin, std::size_t end, bool memo, bool json, std::string& out);

// What iCalendar needs of a memo whose TEXT escape is made on the way: its first line as
// the plain text has it (or the first part of it, see field_text_escaped), whether more
// follows, and the control characters that the escape replaced, counted here and not in
// utf8_replaced (the writer counts them where it writes the escape).
struct EscapedParts {
  std::string firstLine;
  bool more = false;
  long long controls = 0;
};
// Converts the value [begin, end) of LineBuffer as field_text with the same `memo` and
// without `json` does, into `escaped` as content_append_text would escape that text.
// Of a first line longer than `firstLineBytes` bytes of the value only those are
// converted into `parts.firstLine` (with `more` set), where that holds more than
// `firstLineBytes` columns. REQUIRES: field_text_begin() was called.
void field_text_escaped(std::size_t begin, std::size_t end, bool memo, std::size_t firstLineBytes,
                        std::string& escaped, EscapedParts& parts);
