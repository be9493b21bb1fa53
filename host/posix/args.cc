/*
 * Copies the `argc` arguments, argv[0] included, into strings, bytes unchanged.
 */
#include "host/args.h"

std::vector<std::string> args_read(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
