#include "convert/text.h"

void format_text(Cursor&, Cursor&, int32_t, Cursor, int) {}
Cursor indent_to_column(int32_t, Cursor&, int, Cursor) { return 0; }
