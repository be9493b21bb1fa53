/*
 * Handles no signals: installing does nothing and no abort is reported.
 */
#include "host/signals.h"

void signals_install() {}
int signals_abort_requested() { return 0; }
