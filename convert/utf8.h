// Shift-JIS (code page 932) text to UTF-8, through a table made once from the platform's
// converter.
#pragma once

#include <cstddef>
#include <string>

// Makes the code page 932 -> UTF-8 table, once; only runs that write UTF-8 call it.
// Returns false when the platform converter cannot be had.
bool utf8_table_init();
// Appends the UTF-8 form of the Shift-JIS bytes [bytes, bytes + length) to `out`
// (U+FFFD for no character, U+3013 for an unmapped valid pair, control bytes as they are).
void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out);
