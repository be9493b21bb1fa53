#include "driver/run.h"

#include "driver/cmdline.h"

int run_lumarin(int argc, const char* const* argv) {
  CommandLine line;
  int status = read_command_line(argc, argv, line);
  return status == kCarryOn ? kExitOk : status;
}
void poll_abort() {}
