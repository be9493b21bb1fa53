// Exit statuses of the program.
#pragma once

enum ExitStatus : int {
  kExitOk = 0,       // a completed conversion, or the usage screen
  kExitFailure = 1,  // a file that cannot be opened, a read or write error, an abort
  kExitRefused = 2,  // the command line is refused (margin, parameter count)
};
