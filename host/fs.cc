#include "host/fs.h"

int fs_same_file(const char*, const char*) { return 0; }
int fs_root_entry_exists(const char*) { return 0; }
