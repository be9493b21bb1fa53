// The item list (which items the user wants) and the EditType numbering.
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

// How a field is rendered.
enum EditType : int16_t {
  kEditText = 0,
  kEditAlarm = 1,
  kEditBirthday = 2,
  kEditDate = 3,
  kEditDoneDate = 4,
  kEditStartTime = 5,
  kEditEndTime = 6,
  kEditPriority = 7,
  kEditZip = 8,
  kEditFax = 9,
  kEditCheck1 = 10,
  kEditCheck2 = 11,
  kEditCheck3 = 12,
  kEditCheck4 = 13,
  kEditSecret = 14,
  kEditReading = 15,
  kEditTagged = 16,  // every mapped item in data-format mode
  kEditDeadline = 17,
};

// Reads the item file (or none, for -1) into ItemList; "MEM1" alone when no tag was read.
void read_item_list(BufioHandle itemHandle);
