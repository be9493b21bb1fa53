/*
 * Defines map_device_char with an empty body, so LineBuffer stays unchanged.
 */
#include "convert/devchar.h"

void map_device_char(Cursor) {}
