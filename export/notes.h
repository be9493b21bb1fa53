// Memos as Markdown notes (CommonMark), UTF-8 with LF line ends: the records that the
// calendar holds as journal entries (ical_is_journal).
//
// Each memo is a "## " heading, its first line cut as the calendar's SUMMARY (the kind
// and start when it has no text), then the lines after the first (the whole memo when
// the heading was cut), then a "TAG: value" line for each other field. Lines of a
// paragraph end in a backslash, a hard line break, so that the lines stay as typed; a
// leading TAB or blank is a character reference; the characters that Markdown reads as
// marks are escaped with a backslash (# + - = and "1." only at a line's start).
#pragma once

#include <string>

#include "export/record.h"

// Appends the memo's section ("## " heading and what follows it) to `out`.
void notes_write_record(const ExportRecord& record, std::string& out);

// The name of the memo's note file, without ".md": its first line (or its kind), with
// control bytes and / \ : * ? " < > | as "_", at most 60 columns.
std::string notes_file_base(const ExportRecord& record);
