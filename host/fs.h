// Directory services that the driver needs on this host: the current directory,
// case-blind lookup of a directory entry (host/dirsearch.cc), and whether two names are
// one file (host/fs.cc).
#pragma once

#include <string>

// The absolute path of the current directory, or "" when it cannot be had.
std::string fs_current_dir();
// When `dir` (an existing directory, "" meaning the current one) holds an entry whose
// name equals `name` without regard to ASCII case, returns that entry's real name
// (the exact name is preferred); otherwise "".
std::string fs_find_entry_caseblind(const std::string& dir, const std::string& name);
// 1 when both names exist and are the same file (same device and inode), else 0.
int fs_same_file(const char* a, const char* b);
// 1 when `name` opens the same file or pipe as standard output (/dev/stdout, or the file
// that standard output was redirected to), else 0.
int fs_is_standard_output(const char* name);
// Removes the directory entry `name`; 0 on success, -1 otherwise.
int fs_remove(const char* name);
// 1 when `path` names an existing entry of the root directory by its first
// component ("/tmp/a.dat" asks for "/tmp"), else 0.
int fs_root_entry_exists(const char* path);
