#include "charset/state.h"

CharsetState Charset;

void charset_reset() {
  Charset = CharsetState();
}
