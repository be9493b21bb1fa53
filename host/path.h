// How this host spells paths: the executable's name, the separators, and what makes a
// path absolute. The rules built on them (the PATH search, the item path) are shared.
#pragma once

#include <cstddef>
#include <string>

// The executable's name as the default item file search looks for it (case-blind).
extern const char kExeName[];
// Between the directories of PATH.
extern const char kPathListSeparator;
// Written between a directory and a name.
extern const char kPathSeparator;

// True when `c` (a single-byte character) separates path components.
bool path_is_separator(unsigned char c);
// True when a directory ending in the single-byte character `c` takes a name without a
// separator between: a separator, and on Windows the colon of a drive ("C:").
bool path_joins_directly(unsigned char c);
// Bytes of `path`'s root: "/" on POSIX; "C:\", "\\server\share\" on Windows (the
// separator after it included when there is one). 0 when `path` is not absolute.
std::size_t path_root_length(const std::string& path);
