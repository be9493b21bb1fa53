// The run driver: the whole program from the command line to the report line.
#pragma once

#include "record/convert.h"

// Runs the program on argv and returns its exit status. Every way out after a file was
// opened first closes all files through BUFIO. An abort by SIGINT, SIGTERM or SIGHUP ends
// the process by that signal once the files are closed and the terminal is put back.
int run_lumarin(int argc, const char* const* argv);

// The conversion loop's poll, called once per data line. Answers kPollStop when ESC was
// pressed, an abort signal arrived or the text file's reader has gone; the driver then
// does the clean-up. The keyboard is asked at most every few milliseconds.
PollVerdict poll_abort();
