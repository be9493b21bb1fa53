// The usage screen.
#pragma once

// Prints the 22-line usage screen (Shift-JIS) to the console.
void show_usage();
// --help: the usage screen, then the lines it has no room for (the long options, "-"
// and "--").
void show_usage_more();
