/*
 * Defines the global Settings and resets it by whole-object assignment.
 */
#include "record/settings.h"

RunSettings Settings;

void settings_reset() {
  Settings = RunSettings();
}
