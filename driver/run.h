// The run driver: the whole program from the command line to the report line.
#pragma once

// Runs the program on argv and returns its exit status. Every way out after a file was
// opened first closes all files through BUFIO.
int run_lumarin(int argc, const char* const* argv);

// Called by the conversion loop once per data line. Returns when no key is waiting;
// when ESC was pressed (or Ctrl-C or SIGTERM arrived) it prints "\n中止しました\n",
// closes all files, restores the terminal and ends the program with status 1.
void poll_abort();
