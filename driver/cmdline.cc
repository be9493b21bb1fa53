#include "driver/cmdline.h"

int read_command_line(int, const char* const*, CommandLine&) { return kExitRefused; }
