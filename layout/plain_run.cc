/*
 * Defines two writable global flags, constant-initialized to true before dynamic initializers run.
 */
#include "layout/plain_run.h"

bool TextPlainRuns = true;
bool TextWideWindows = true;
