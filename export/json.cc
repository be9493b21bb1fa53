#include "export/json.h"

namespace {

constexpr const char* kKindNames[] = {"address", "to-do", "schedule", "memo"};

void append_number(long long value, std::string& out) {
  char digits[24];
  char* first = digits + sizeof digits;
  unsigned long long rest = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value);
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--first = '-';
  out.append(first, static_cast<std::size_t>(digits + sizeof digits - first));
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
  out.append("{\"kind\":\"");
  out.append(kKindNames[record.kind]);
  out.append("\",\"record\":");
  append_number(record.number, out);
  out.append(",\"line\":");
  append_number(record.line, out);
  out.append(",\"fields\":{");
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& field = record.fields[i];
    if (i > 0) out.push_back(',');
    out.append(field.header->jsonKey);
    // Escaped already as the field was read; a date needs no escape.
    char iso[17];
    out.push_back('"');
    out.append(display_value(field, iso));
    out.push_back('"');
  }
  out.append("}}\n");
}

void json_write_title(std::string_view title, long long line, std::string& out) {
  out.append("{\"title\":");
  json_append_string(title, out);
  out.append(",\"line\":");
  append_number(line, out);
  out.append("}\n");
}
