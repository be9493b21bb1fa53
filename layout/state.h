// The layout's switches, in one place: tests turn them to compare a fast path with its
// plain form. layout_reset (layout/record_text.h) puts them back with the rest of the
// layout's state.
#pragma once

struct LayoutState {
  // true: format_text copies plain characters a run at a time. false: every character
  // takes the rules one at a time.
  bool plainRuns = true;
  // true: runs are looked through 32 bytes at a time where the processor can. false: 16.
  bool wideWindows = true;
  // true: format_text finds plain runs with the block classifier of char_scan.h. false
  // (the default): with the 64-byte windows of plain_run.h, which cost fewer instructions
  // where runs are short (a field's lines end them every few dozen bytes) since one window
  // serves several runs.
  bool blockScan = false;
  // true: the lines of Shift-JIS text end in CR LF in OutBuffer already, and a record's
  // text goes to the file as it is. false: in LF, which BUFIO stores as CR LF.
  bool storedLineEnds = true;
};
extern LayoutState Layout;
