#include "driver/itempath.h"

bool find_on_path(std::string, std::string& store) {
  store.clear();
  return false;
}
bool derive_item_path(std::string, const char*, std::string&) { return false; }
