// The exports' switch, in one place: tests turn it to compare the one-pass field text
// with the rules. export_reset (export/run.h) puts it back with the rest of the exports'
// state.
#pragma once

struct ExportState {
  // true: field texts are scanned many characters at a time where nothing changes.
  // false: every byte takes the rules one at a time.
  bool wordScan = true;
  // true: iCalendar's memo is escaped for TEXT while it is converted. false: converted
  // plain and escaped by the writer, as every other field.
  bool memoEscapedOnTheWay = true;
};
extern ExportState Export;
