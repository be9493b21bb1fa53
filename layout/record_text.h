// A record line laid out: each mapped field through its formatter into OutBuffer; and the
// sinks of the conversion loop that write it, the layout and the data format (/d).
#pragma once

#include <cstdint>

#include "layout/header_map.h"
#include "record/convert.h"

// Turns the record line in LineBuffer into its text in OutBuffer, NUL-terminated.
void convert_record(const FieldMapTable& map, int16_t itemCount);

// The layout: header lines map the fields, title lines write nothing, each record its
// text and the separator. The data format (Settings.dataFormat, every field behind its
// tag) also copies header and title lines as they are. Both in UTF-8 with Settings.utf8.
extern const LineSink LayoutSink;
extern const LineSink DataFormatSink;
