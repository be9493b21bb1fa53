// Locating the default item file: "Lumarin.ITM" beside the executable, which is looked
// for by name in the current directory and then along PATH.
#pragma once

#include <string>

#include "host/path.h"  // kExeName, the executable's name as it is looked for

// The extension the item file takes in place of the executable's, and the word the
// not-found message shows.
inline constexpr char kItemExtension[] = ".ITM";
inline constexpr char kExeWord[] = "EXE";

// Looks for an entry `name` (case-blind) that is no directory in the current directory,
// then in each PATH directory from left to right. Returns true with the found directory
// joined with `name` as searched (not the entry's spelling) in `store`, or false with
// `store` empty; for a symbolic link, the directory of the file it leads to.
// `store` may alias `name`.
bool find_on_path(std::string name, std::string& store);

// Makes `path` absolute, resolves "." and "..", and puts `extension` (with its dot) in
// place of the last component's extension. Returns true with the result in `store`, or
// false with `store` unchanged when the path already has that extension.
// `store` may alias `path`.
bool derive_item_path(std::string path, const char* extension, std::string& store);
