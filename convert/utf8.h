// The text file in UTF-8: Shift-JIS bytes turned into UTF-8 through a table that the
// platform's converter fills once per run.
//
// One rule on every platform, whatever its converter says beyond it: a single byte 0x80,
// 0xA0 or 0xFD-0xFF, and a lead byte without a valid trail byte, are no character and
// become U+FFFD; a valid lead and trail that the converter does not map (an organizer
// code with no standard character) become U+3013; control bytes stay as they are.
#pragma once

#include <cstddef>
#include <string>

// Makes the code page 932 -> UTF-8 table, once; only runs that write UTF-8 call it.
// Returns false when the platform converter cannot be had.
bool utf8_table_init();
// Appends the UTF-8 form of the Shift-JIS bytes [bytes, bytes + length) to `out`
// (U+FFFD for no character, U+3013 for an unmapped valid pair, control bytes as they are).
// REQUIRES: utf8_table_init() returned true.
void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out);
// The same one character at a time, without the fast path for runs of ASCII: the
// reference that a test holds sjis_to_utf8 to.
void sjis_to_utf8_plain(const unsigned char* bytes, std::size_t length, std::string& out);
