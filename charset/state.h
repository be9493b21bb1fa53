// The characters' process-wide state, in one place: the switches that tests turn to
// compare a fast path with its plain form. The UTF-8 tables are no state of a run: made
// once from the platform's converter, they stay.
#pragma once

struct CharsetState {
  // true: plain_prefix looks at 16 bytes at a time where the processor can. false: eight
  // at a time only.
  bool wordScanVectors = true;
};
extern CharsetState Charset;

// Puts the state back as the process starts, the count of replaced characters too.
void charset_reset();
