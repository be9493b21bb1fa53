// Directory services that the driver needs on this host: the current directory, making a
// path absolute, the search path, case-blind lookup of a directory entry, whether two
// names are one file, and whether "/x" names a file.
#pragma once

#include <string>
#include <vector>

// The absolute path of the current directory, or "" when it cannot be had.
std::string fs_current_dir();
// `path` made absolute against the current directory (and, on Windows, the current
// drive), not yet normalised; "" when that cannot be done.
std::string fs_absolute_path(const std::string& path);
// The value of PATH; false when it is not set.
bool fs_search_path(std::string& value);
// When `dir` (an existing directory, "" meaning the current one) holds an entry whose
// name equals `name` without regard to ASCII case, returns a name that opens that entry
// (on POSIX its real name, the exact name preferred); otherwise "".
std::string fs_find_entry_caseblind(const std::string& dir, const std::string& name);
// 1 when both names exist and are the same file, else 0.
int fs_same_file(const char* a, const char* b);
// 1 when the argument `arg`, which begins with "/", names a file rather than an option:
// on POSIX when its first component is an existing entry of the root directory
// ("/tmp/a.dat" asks for "/tmp"), so that "/i", "/m72" and "/" stay options; never on
// Windows, where "/" always marks an option.
int fs_slash_names_file(const char* arg);
// 1 when `name` opens the same file or pipe as standard output (/dev/stdout, or the file
// that standard output was redirected to), else 0.
int fs_is_standard_output(const char* name);
// Removes the directory entry `name`; 0 on success, -1 otherwise.
int fs_remove(const char* name);
// 1 when `name` is an existing directory (a link to one counts), else 0.
int fs_is_directory(const char* name);
// Makes the directory `name` (its parent must exist); 0 on success, -1 otherwise.
int fs_make_directory(const char* name);
// The name that opens the entry `name` (UTF-8, no separator in it) of the directory
// `dir` (as typed): joined with a separator where `dir` needs one, and on Windows made
// the code page 932 name that opens the UTF-16 form of it.
std::string fs_join_utf8(const std::string& dir, const std::string& name);
// The names of the entries of the directory `dir` (as typed), in UTF-8, "." and ".."
// left out; false when it cannot be read.
bool fs_list_utf8(const std::string& dir, std::vector<std::string>& names);
// Renames `from` to `to`, replacing a file `to` in one step; 0 on success, -1 otherwise.
int fs_rename_over(const char* from, const char* to);
