// The organizer's private double-byte codes and their standard Shift-JIS forms.
#pragma once

#include "convert/buffers.h"

// Converts the character whose lead byte stands at LineBuffer[pos] in place. A lead byte
// without a valid trail byte becomes 0x01; codes in no rule and no row stay as they are.
// Every replacement is two bytes, so nothing in the line moves.
void map_device_char(Cursor pos);
