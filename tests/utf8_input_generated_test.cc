// A large generated Shift-JIS data file, with and without the organizer's own codes, is
// never taken for UTF-8.
#include <string>

#include "datagen.h"
#include "record/convert.h"
#include "record/settings.h"
#include "record/utf8_input.h"
#include "testutil.h"

namespace {

class GeneratedData : public EngineTest {};

TEST_F(GeneratedData, TwoMegabytesStayShiftJis) {
  for (const bool organizerCodes : {false, true}) {
    datagen::Options options;
    options.sizeBytes = 2 * datagen::kBytesPerMb;
    options.organizerCodes = organizerCodes;
    datagen::Generator generator(options);
    std::string data;
    generator.generate([&data](const std::string& chunk) { data += chunk; });
    const std::string items = datagen::item_file();

    // The round before left Settings.from at kFromSjis, so the reset has to come ahead of the run
    // that detects the encoding.
    reset_engine();
    std::string detected;
    const long long records = convert_memory(&items, data, detected);
    // Asked before the second conversion, as it reports on the latest input.
    EXPECT_FALSE(input_is_utf8()) << organizerCodes;
    EXPECT_EQ(static_cast<long long>(generator.stats().records), records);

    reset_engine();
    // Set after the reset; this forced reading is the reference for the detected one.
    Settings.from = kFromSjis;
    std::string asShiftJis;
    convert_memory(&items, data, asShiftJis);
    // A plain truth check keeps two megabytes of text out of the failure message.
    EXPECT_TRUE(detected == asShiftJis) << organizerCodes;
  }
}

}  // namespace
