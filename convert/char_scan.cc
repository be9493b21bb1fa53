/*
 * Defines one process-wide flag that starts out false.
 */
#include "convert/char_scan.h"

bool TextBlockScan = false;
