// The test helpers that need the driver.
#include "driver/usage.h"
#include "host/console.h"
#include "testutil.h"

std::string usage_screen() {
  std::string screen;
  console_capture(&screen);
  show_usage();
  console_flush();
  console_capture(nullptr);
  return screen;
}
