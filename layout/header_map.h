// The field map of the current kind of data: where each item of the list stands in its
// records, how it is rendered and in which column, from the header line.
#pragma once

#include <cstdint>

#include "record/items.h"

struct FieldMapTable {
  int32_t fieldNo[kMaxItems];   // field number in the current records; -1: not named
  int32_t column[kMaxItems];    // output column, from 1 (0: none opened yet)
  int16_t editType[kMaxItems];  // EditType
};

// A map that names no item: every fieldNo -1, column 0, EditType text. The map before
// the first header line, so that an earlier record renders nothing.
constexpr FieldMapTable unmapped_field_map() {
  FieldMapTable map{};
  for (int item = 0; item < kMaxItems; ++item) map.fieldNo[item] = -1;
  return map;
}

// Maps the header line in LineBuffer into `map` for the ItemList entries.
void map_header_line(FieldMapTable& map);
