#include "convert/convert.h"

void convert_record(const FieldMapTable&, int16_t) {}
