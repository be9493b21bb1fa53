// The one field walk, as the exports take it: each value whole.
#include "record/fields.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "field_cases.h"
#include "testutil.h"

namespace {

class FieldWalk : public EngineTest {};

// The exports take each value whole: the same fields, the layout's text without the line
// feed that ends it.
TEST_F(FieldWalk, TheExportsFindTheSameFields) {
  for (const FieldCase& c : field_cases()) {
    SCOPED_TRACE(c.what);
    load_line(c.line);
    std::string value;
    int visits = 0;
    walk_values([&](int32_t field, std::size_t begin, std::size_t end) {
      if (field != c.fieldNo) return;
      ++visits;
      value.assign(reinterpret_cast<const char*>(LineBuffer.bytes.data()) + begin, end - begin);
    });
    if (c.expected.empty()) {
      EXPECT_EQ(0, visits);
    } else {
      EXPECT_EQ(1, visits);
      EXPECT_BYTES(c.expected.substr(0, c.expected.size() - 1), value);
    }
  }
}

}  // namespace
