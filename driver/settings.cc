/*
 * Defines the global Settings, which a reset overwrites with a fresh RunSettings.
 */
#include "driver/settings.h"

RunSettings Settings;

void settings_reset() { Settings = RunSettings(); }
