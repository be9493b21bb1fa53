// The item list: which items the user wants.
#pragma once

#include <cstdint>

#include "bufio/BUFIO.h"

inline constexpr int kMaxItems = 50;     // tags in the item list
inline constexpr int kMaxTagBytes = 80;  // bytes of one tag, without its NUL

struct ItemTable {
  char tags[kMaxItems][kMaxTagBytes + 1] = {};  // NUL-terminated, by item index
  int16_t count = 0;                            // 1 to 50 once read
};
// Filled once at the start of convert_file.
extern ItemTable ItemList;

// Reads the item file (or none, for -1) into ItemList; "MEM1" alone when no tag was read.
void read_item_list(BufioHandle itemHandle);
