#include "convert/convert.h"

long long convert_file(BufioHandle, BufioHandle, BufioHandle) { return 0; }
long long convert_memory(const std::string*, const std::string&, std::string& text) {
  text.clear();
  return 0;
}
