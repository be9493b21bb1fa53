/*
 * Defines the item table whose tags the free-text layout prints.
 */
#include "convert/items.h"

ItemTable ItemList;

void read_item_list(BufioHandle) {}
void map_header_line(FieldMapTable&) {}
