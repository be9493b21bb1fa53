// Ctrl-C (SIGINT) and SIGTERM during a conversion: they do not kill the process but
// are noted, so that the next abort poll stops the run as ESC would.
// SIGPIPE and SIGXFSZ are ignored, so that a vanished reader or a file-size limit shows
// as a write error instead of a silent death.
#pragma once

// Installs the handlers. Safe to call more than once.
void signals_install();
// 1 once SIGINT or SIGTERM has arrived, else 0.
int signals_abort_requested();
