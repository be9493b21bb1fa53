// The item list (which items the user wants), the field map of the current kind of data
// (where each item stands in its records, how it is rendered, in which column), and the
// EditType numbering.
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

struct FieldMapTable {
  int32_t fieldNo[kMaxItems];   // field number in the current records; -1: not named
  int32_t column[kMaxItems];    // output column, from 1 (0: none opened yet)
  int16_t editType[kMaxItems];  // EditType
};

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

// A map that names no item: every fieldNo -1, column 0, EditType text. The map before
// the first header line, so that an earlier record renders nothing.
constexpr FieldMapTable unmapped_field_map() {
  FieldMapTable map{};
  for (int item = 0; item < kMaxItems; ++item) map.fieldNo[item] = -1;
  return map;
}

// Reads the item file (or none, for -1) into ItemList; "MEM1" alone when no tag was read.
void read_item_list(BufioHandle itemHandle);

// Maps the header line in LineBuffer into `map` for the ItemList entries.
void map_header_line(FieldMapTable& map);
