/*
 * Holds the run's shared settings; a reset replaces them all together.
 */
#include "convert/settings.h"

RunSettings Settings;

void settings_reset() {
  Settings = RunSettings();
}
