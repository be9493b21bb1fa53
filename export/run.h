// The steps that the conversion loop takes in an export run instead of the layout: the
// export sink. The one unit that knows every writer.
#pragma once

#include "bufio/BUFIO.h"
#include "record/convert.h"

// The sink of an export run (Settings.exportKind set): JSON Lines, vCard or iCalendar.
extern const LineSink ExportSink;

// Its steps. export_begin prepares the run (`useItems`: an item file selects the fields)
// and makes the UTF-8 table, returning false when it cannot be had; the others read
// LineBuffer and write to `textHandle`.
bool export_begin(bool useItems);
void export_header_line(BufioHandle textHandle);
void export_title_line(long long lineNumber, BufioHandle textHandle);
void export_record_line(long long recordNumber, long long lineNumber, BufioHandle textHandle);
void export_end(BufioHandle textHandle);
