/*
 * Defines the process-wide scan switch and restores its default.
 */
#include "charset/state.h"

#include "charset/utf8.h"

CharsetState Charset;

void charset_reset() {
  Charset = CharsetState();
  // This count lives outside Charset, so the assignment misses it.
  utf8_replaced_reset();
}
