/*
 * Answers both lookups with "", the result that stands for nothing found.
 */
#include "host/fs.h"

std::string fs_current_dir() { return ""; }
std::string fs_find_entry_caseblind(const std::string&, const std::string&) { return ""; }
