/*
 * Holds the switch for copying plain characters in runs, initially on.
 */
#include "convert/plain_run.h"

bool TextPlainRuns = true;
