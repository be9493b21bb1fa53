// The usage screen.
#pragma once

#include <vector>

// Prints the 22-line usage screen (Shift-JIS) to the console.
void show_usage();
// A long option as --help shows it: "--name", "=value" where it takes one, and its text.
struct UsageOption {
  const char* name;   // after "--"
  const char* value;  // what the value is, or none
  const char* help;   // Shift-JIS
};

// --help: the usage screen, then the lines it has no room for (`options`, "-" and "--").
void show_usage_more(const std::vector<UsageOption>& options);
