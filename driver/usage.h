// The usage screen.
#pragma once

// Prints the 22-line usage screen (Shift-JIS) to the console.
void show_usage();
