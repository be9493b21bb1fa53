// Micro-benchmarks of the converter's hot routines, in bytes of input per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "charset/devchar.h"
#include "datagen.h"
#include "driver/sink.h"
#include "layout/out_buffer.h"
#include "layout/text.h"
#include "record/convert.h"
#include "record/items.h"
#include "record/settings.h"

namespace {

constexpr std::size_t kMemoFieldBytes = 4000;                 // one long memo
constexpr std::size_t kCharLineBytes = 4000;                  // a line of double-byte characters
constexpr uint64_t kConvertBytes = 4 * datagen::kBytesPerMb;  // the whole engine's input
constexpr char kRecordStart[] = "\"D\",\"";                   // a record line up to its first value
constexpr Cursor kFirstValue = sizeof kRecordStart - 1;

// Puts `line` into LineBuffer as the line reader leaves it: its bytes, then a NUL.
Cursor fill_line(const std::string& line) {
  LineBuffer.bytes.assign(line.begin(), line.end());
  LineBuffer.bytes.push_back(0);
  LineBuffer.length = line.size();
  return static_cast<Cursor>(line.size());
}

// Puts the bytes back after a routine converted them in place; the store is already
// large enough, so nothing is allocated.
void refill_line(const std::string& line) {
  std::memcpy(LineBuffer.bytes.data(), line.data(), line.size());
}

// A memo record line, LF-terminated as it arrives from the text-mode reader.
std::string memo_line(bool organizerCodes) {
  datagen::Options options;
  options.organizerCodes = organizerCodes;
  datagen::Generator generator(options);
  std::string line = kRecordStart;
  generator.memo_text(line, kMemoFieldBytes);
  line += "\"\n";
  return line;
}

void run_format_text(benchmark::State& state, const std::string& line, bool refill,
                     bool dataFormat) {
  settings_reset();
  Settings.dataFormat = dataFormat ? 1 : 0;
  read_item_list(kNoHandle);  // "MEM1", named after in-field breaks in data format
  const Cursor lineLength = fill_line(line);
  for (auto _ : state) {
    if (refill) refill_line(line);
    Cursor pos = kFirstValue;
    Cursor outIndex = -1;
    // The data format's column argument is the item index; the normal one is column 1.
    format_text(pos, outIndex, dataFormat ? 0 : 1, lineLength, dataFormat ? 1 : 0);
    benchmark::DoNotOptimize(outIndex);
    benchmark::DoNotOptimize(OutBuffer.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          (lineLength - kFirstValue - 2));
  settings_reset();
}

void BM_FormatText(benchmark::State& state) {
  static const std::string line = memo_line(false);
  run_format_text(state, line, false, false);
}
BENCHMARK(BM_FormatText);

// With organizer codes the line is converted in place, so it is put back every time.
void BM_FormatTextOrganizerCodes(benchmark::State& state) {
  static const std::string line = memo_line(true);
  run_format_text(state, line, true, false);
}
BENCHMARK(BM_FormatTextOrganizerCodes);

void BM_FormatTextDataFormat(benchmark::State& state) {
  static const std::string line = memo_line(false);
  run_format_text(state, line, false, true);
}
BENCHMARK(BM_FormatTextDataFormat);

// A line of double-byte characters made of `codes`, repeated to kCharLineBytes.
std::string char_line(const uint16_t* codes, std::size_t count) {
  std::string line;
  while (line.size() < kCharLineBytes) {
    for (std::size_t i = 0; i < count && line.size() < kCharLineBytes; ++i) {
      line += static_cast<char>(codes[i] >> 8);
      line += static_cast<char>(codes[i] & 0xFF);
    }
  }
  return line;
}

// Codes from `first` to `last`, skipping the invalid trail byte 0x7F.
std::string code_range_line(uint16_t first, uint16_t last) {
  uint16_t codes[256];
  std::size_t count = 0;
  for (unsigned code = first; code <= last && count < 256; ++code) {
    if ((code & 0xFF) == 0x7F) continue;
    codes[count++] = static_cast<uint16_t>(code);
  }
  return char_line(codes, count);
}

void run_map_device_char(benchmark::State& state, const std::string& line) {
  const Cursor length = fill_line(line);
  for (auto _ : state) {
    refill_line(line);
    for (Cursor pos = 0; pos + 1 < length; pos += 2) map_device_char(pos);
    benchmark::DoNotOptimize(LineBuffer.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// Standard hiragana ぁ to ん: searched for in the table and left as they are.
void BM_MapDeviceCharHiragana(benchmark::State& state) {
  static const std::string line = code_range_line(0x829F, 0x82F1);
  run_map_device_char(state, line);
}
BENCHMARK(BM_MapDeviceCharHiragana);

// Standard katakana ァ to ヶ: searched for too.
void BM_MapDeviceCharKatakana(benchmark::State& state) {
  static const std::string line = code_range_line(0x8340, 0x8396);
  run_map_device_char(state, line);
}
BENCHMARK(BM_MapDeviceCharKatakana);

// Kanji of both levels: passed by the range tests alone.
void BM_MapDeviceCharKanji(benchmark::State& state) {
  static const std::string line = [] {
    std::string a = code_range_line(0x889F, 0x88FC);
    std::string b = code_range_line(0x9940, 0x99FC);
    return a.substr(0, kCharLineBytes / 2) + b.substr(0, kCharLineBytes / 2);
  }();
  run_map_device_char(state, line);
}
BENCHMARK(BM_MapDeviceCharKanji);

// The organizer's hiragana block, converted by arithmetic.
void BM_MapDeviceCharOrganizerHiragana(benchmark::State& state) {
  static const std::string line = code_range_line(kDeviceHiraganaFirst, kDeviceHiraganaLast);
  run_map_device_char(state, line);
}
BENCHMARK(BM_MapDeviceCharOrganizerHiragana);

// Every row of the organizer's table, found by the search.
void BM_MapDeviceCharOrganizerTable(benchmark::State& state) {
  static const std::string line = char_line(DeviceCharMap.codes, kDeviceCharRows);
  run_map_device_char(state, line);
}
BENCHMARK(BM_MapDeviceCharOrganizerTable);

const std::string& convert_input() {
  static const std::string data = [] {
    datagen::Options options;
    options.sizeBytes = kConvertBytes;
    datagen::Generator generator(options);
    std::string bytes;
    generator.generate([&](const std::string& chunk) { bytes += chunk; });
    return bytes;
  }();
  return data;
}

void run_convert_memory(benchmark::State& state, bool allItems, bool dataFormat) {
  const std::string& data = convert_input();
  const std::string items = datagen::item_file();
  settings_reset();
  Settings.dataFormat = dataFormat ? 1 : 0;
  std::string text;
  long long records = 0;
  for (auto _ : state) {
    records = convert_memory(run_sink(), allItems ? &items : nullptr, data, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
  state.counters["records"] = static_cast<double>(records);
  state.counters["out_bytes"] = static_cast<double>(text.size());
  settings_reset();
}

void BM_ConvertMemoryAllItems(benchmark::State& state) {
  run_convert_memory(state, true, false);
}
BENCHMARK(BM_ConvertMemoryAllItems)->Unit(benchmark::kMillisecond);

void BM_ConvertMemoryMemoOnly(benchmark::State& state) {
  run_convert_memory(state, false, false);
}
BENCHMARK(BM_ConvertMemoryMemoOnly)->Unit(benchmark::kMillisecond);

void BM_ConvertMemoryDataFormat(benchmark::State& state) {
  run_convert_memory(state, true, true);
}
BENCHMARK(BM_ConvertMemoryDataFormat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
