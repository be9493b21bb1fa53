#include "export/json.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "charset/word_scan.h"

namespace {

constexpr const char* kKindNames[] = {"address", "to-do", "schedule", "memo"};

// Writes the decimal digits of `value` at `o` (room for 20) and returns the place after them.
char* put_number(long long value, char* o) {
  char digits[24];
  char* first = digits + sizeof digits;
  unsigned long long rest = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value);
  // Two digits a step, the last one alone.
  while (rest >= 100) {
    const auto pair = static_cast<std::size_t>(rest % 100);
    rest /= 100;
    *--first = kDigitPairs[2 * pair + 1];
    *--first = kDigitPairs[2 * pair];
  }
  if (rest >= 10) {
    *--first = kDigitPairs[2 * rest + 1];
    *--first = kDigitPairs[2 * rest];
  } else {
    *--first = static_cast<char>('0' + rest);
  }
  if (value < 0) *--first = '-';
  const auto count = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(o, first, count);
  return o + count;
}

void append_number(long long value, std::string& out) {
  char digits[24];
  out.append(digits, static_cast<std::size_t>(put_number(value, digits) - digits));
}

// The record as it is written, before it is appended whole; it only grows.
std::vector<char> RecordStore;

// Appends `text` at `o` and returns the place after it.
char* put(char* o, std::string_view text) {
  return copy_short(o, text.data(), text.size());
}

}  // namespace

std::string json_key_name(const std::string& name, int32_t number) {
  if (number <= 1) return name;
  std::string named = name;
  named.push_back('#');
  named.append(std::to_string(number));
  return named;
}

std::string json_key(const HeaderTag& header) {
  return json_key_of(json_key_name(header.name, header.repeat));
}

std::string json_key_of(const std::string& keyName) {
  std::string key;
  json_append_string(keyName, key);
  key.push_back(':');
  return key;
}

void json_write_record(const ExportRecord& record, std::string& out) {
  static constexpr std::string_view kRecord = "\",\"record\":";
  static constexpr std::string_view kLine = ",\"line\":";
  static constexpr std::string_view kFields = ",\"fields\":{";
  static constexpr std::size_t kNumberMax = 20;
  // The record's length first, so that it is written through a pointer without a check
  // between: a field is its key, its quoted value and a comma.
  const std::string_view kind = kKindNames[record.kind];
  std::size_t length =
      9 + kind.size() + kRecord.size() + kLine.size() + kFields.size() + 2 * kNumberMax + 3;
  char isoStore[17];
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& field = record.fields[i];
    length += field.header->jsonKey.size() + 3 +
              (field.kind == kValueText ? field.text.size() : sizeof isoStore);
  }
  if (RecordStore.size() < length) RecordStore.resize(length);
  char* const first = RecordStore.data();
  char* o = put(first, "{\"kind\":\"");
  o = put(o, kind);
  o = put(o, kRecord);
  o = put_number(record.number, o);
  o = put(o, kLine);
  o = put_number(record.line, o);
  o = put(o, kFields);
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& field = record.fields[i];
    if (i > 0) *o++ = ',';
    o = put(o, field.header->jsonKey);
    // Escaped already as the field was read; a date needs no escape.
    *o++ = '"';
    o = put(o, display_value(field, isoStore));
    *o++ = '"';
  }
  o = put(o, "}}\n");
  out.append(first, static_cast<std::size_t>(o - first));
}

void json_write_title(std::string_view title, long long line, std::string& out) {
  out.append("{\"title\":");
  json_append_string(title, out);
  out.append(",\"line\":");
  append_number(line, out);
  out.append("}\n");
}
