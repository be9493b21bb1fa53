// A field's text as the exports take it: what the layout would show, in UTF-8. Organizer
// characters converted, 0x0C and 0x1E dropped, 0x1F a line break ("\n"), TAB kept, and
// every other control byte (0x01 for a broken character among them) left as it is for the
// writer to escape or replace; in JSON Lines escaped for a JSON string on the way.
#pragma once

#include <cstddef>
#include <string>

// 1 (the default): field texts are scanned many characters at a time where nothing
// changes. 0: every byte takes the rules one at a time, for tests to compare against.
extern bool ExportWordScan;

// Makes the tables of the fast conversion, once. REQUIRES: utf8_table_init() returned true.
void field_text_begin();

// Converts the value [begin, end) of LineBuffer into `out` as the layout converts its
// characters; `memo` drops a leading "MEM1:". With `json`, what a JSON string cannot hold
// is escaped on the way (the writer's escapes), so that the text goes out as it stands.
// REQUIRES: field_text_begin() was called.
void field_text(std::size_t begin, std::size_t end, bool memo, bool json, std::string& out);
