// Directory services that the driver needs on this host: the current directory, making a
// path absolute, the search path, case-blind lookup of a directory entry, whether two
// names are one file, whether "/x" names a file, the start of a regular file, and the
// folders that the exports write into (listing, making, renaming over, removing).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/file.h"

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
// The name that opens `path` with its last component looked up without regard to ASCII
// case (fs_find_entry_caseblind in its directory); `path` itself when there is none.
std::string fs_caseblind_path(const std::string& path);
// What makes the file `name` itself (links followed); not known when it does not exist.
FileIdentity fs_identity(const char* name);
// True when `dir` (as for fs_find_entry_caseblind) holds an entry named `name` without
// regard to ASCII case that can be the program: not a directory, symbolic links followed
// (a link that leads nowhere is none). When that entry is a symbolic link, `linkDir`
// becomes the absolute directory of the file it finally leads to; otherwise "".
bool fs_find_program_entry(const std::string& dir, const std::string& name, std::string& linkDir);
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
// Up to `count` bytes from the start of `name` into `out`, when `name` is a regular file
// once links are followed; false, with nothing read, for anything else (a FIFO is not
// opened at all) and when it cannot be read.
bool fs_read_start(const char* name, std::size_t count, std::string& out);
