/*
 * Runs the driver on the arguments as args_read gives them.
 */
#include <string>
#include <vector>

#include "driver/run.h"
#include "host/args.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = args_read(argc, argv);
  std::vector<const char*> pointers;
  // These borrow from args, which must stay unchanged until the run ends.
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  pointers.push_back(nullptr);
  return run_lumarin(static_cast<int>(args.size()), pointers.data());
}
