// Reading the command line into Settings and the names of the three files.
#pragma once

#include <string>
#include <vector>

#include "driver/exit_status.h"

// read_command_line's result when the run is to go on.
inline constexpr int kCarryOn = -1;

struct CommandLine {
  std::string dataName;    // first file name, as typed
  std::string textName;    // second file name, as typed
  std::string itemPath;    // the item option's path; empty selects the default item file
  bool itemGiven = false;  // the item option was given
  int fileCount = 0;       // file-name arguments seen
};

// The second file name of the command line (the text file), found the way
// read_command_line finds it but without acting on any option; "" when there is none.
// The console's stream is chosen by it before any message is printed.
std::string text_file_argument(int argc, const char* const* argv);

// Reads argv[1] to argv[argc - 1] into Settings and `line`. Prints the usage screen or
// the refusal message where the command line calls for one. Returns kCarryOn when the
// run is to go on, otherwise the exit status to end with.
int read_command_line(int argc, const char* const* argv, CommandLine& line);

// The names of the long options, without their "--", as --help lists them.
std::vector<std::string> long_option_names();
// Prints what --help prints: the usage screen and a line for each long option.
void show_long_help();
