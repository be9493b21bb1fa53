/*
 * Defines the global flag TextBlockScan, which starts out false.
 */
#include "layout/char_scan.h"

bool TextBlockScan = false;
