// A record line laid out: each mapped field through its formatter into OutBuffer; and the
// sinks of the conversion loop that write it, the layout and the data format (/d).
#pragma once

#include <cstdint>

#include "layout/header_map.h"
#include "record/convert.h"
#include "record/line.h"

// Turns the record line in LineBuffer into its text in OutBuffer, NUL-terminated, and
// returns the text's length, the NUL left out.
Cursor convert_record(const FieldMapTable& map, int16_t itemCount);

// Puts the layout's state back as the process starts: Layout, OutBuffer and the field map
// of the last header.
void layout_reset();

// The layout: header lines map the fields, title lines write nothing, each record its
// text and the separator. The data format (Settings.dataFormat, every field behind its
// tag) also copies header and title lines as they are. Both in UTF-8 with Settings.utf8,
// which REQUIRES the UTF-8 table: their begin makes it (utf8_table_init) and refuses the
// run when it cannot be had.
extern const LineSink LayoutSink;
extern const LineSink DataFormatSink;
