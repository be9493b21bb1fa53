// The program's arguments as the Shift-JIS text that the driver reads.
#pragma once

#include <string>
#include <vector>

// argv[0] to argv[argc - 1] as this host hands them over: on POSIX the bytes as they
// stand; on Windows read again from the UTF-16 command line, in code page 932.
std::vector<std::string> args_read(int argc, char** argv);
