// The JSON Lines writer's strings.
#include "export/json.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(JsonWriter, EscapesStrings) {
  std::string out;
  json_append_string(std::string("q\"b\\n\nt\t") + "\x01\x1F\x7F" + "見", out);
  EXPECT_BYTES("\"q\\\"b\\\\n\\nt\\t\\u0001\\u001f\\u007f見\"", out);
}

}  // namespace
