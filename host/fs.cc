#include "host/fs.h"

std::string fs_current_dir() { return ""; }
std::string fs_find_entry_caseblind(const std::string&, const std::string&) { return ""; }
int fs_same_file(const char*, const char*) { return 0; }
int fs_root_entry_exists(const char*) { return 0; }
