#include "export/notes.h"

#include <string_view>

#include "export/mapping.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kHardBreak = "\\\n";

const ExportField* memo_of(const ExportRecord& record) {
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& f = record.fields[i];
    if (f.header->tag == kTagMem1 && !f.text.empty()) return &f;
  }
  return nullptr;
}

const ExportField* start_of(const ExportRecord& record) {
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& f = record.fields[i];
    if (f.header->tag == kTagEtdy && f.kind == kValueDate) return &f;
  }
  return nullptr;
}

bool is_escaped_anywhere(char c) {
  switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
    case '<':
    case '>':
    case '&':
    case '!':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_escaped_at_start(char c) {
  return c == '#' || c == '+' || c == '-' || c == '=';
}

// One line of text as Markdown reads it back as typed. In a heading every '#' is
// escaped, so that none closes it.
void append_line(std::string_view line, bool heading, std::string& out) {
  std::size_t at = 0;
  for (; at < line.size() && (line[at] == '\t' || line[at] == ' '); ++at) {
    out.append(line[at] == '\t' ? "&#9;" : "&#32;");
  }
  // "12." and "3)" at a line's start would begin a list.
  std::size_t digits = at;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  const std::size_t listMark =
      digits > at && digits < line.size() && (line[digits] == '.' || line[digits] == ')')
          ? digits
          : std::string_view::npos;
  for (std::size_t i = at; i < line.size(); ++i) {
    const char c = line[i];
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && c != '\t') {
      out.append(kReplacement);
      continue;
    }
    if (b == 0x7F) {
      out.append(kReplacement);
      continue;
    }
    if (is_escaped_anywhere(c) || (i == at && is_escaped_at_start(c)) || i == listMark ||
        (heading && c == '#')) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
}

// Lines of `text` as one paragraph, each but the last ending in a hard break; empty lines
// at the ends left out, one inside as a break of its own.
void append_paragraph(std::string_view text, std::string& out) {
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  bool first = true;
  while (!text.empty() || first) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!first) out.append(kHardBreak);
    append_line(line, false, out);
    first = false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  out.push_back('\n');
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (any case) name devices on Windows,
// whatever extension follows: such a note could not be made there.
bool is_device_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 &&
         (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// A heading made rather than cut from the memo, reused from note to note.
std::string HeadingStore;

}  // namespace

void notes_write_record(const ExportRecord& record, std::string& out) {
  const ExportField* memo = memo_of(record);
  std::string& store = HeadingStore;
  std::string_view heading;
  std::string_view body;
  if (memo != nullptr && !first_line(memo->text).empty()) {
    const std::string_view first = first_line(memo->text);
    heading = cut_title(first, store);
    // A cut heading leaves the whole memo to the text below it.
    body = heading.data() == first.data() ? std::string_view(memo->text).substr(first.size())
                                          : std::string_view(memo->text);
  } else {
    store = kind_title(record.kind, start_of(record), nullptr);
    heading = store;
    if (memo != nullptr) body = memo->text;
  }
  out.append("## ");
  append_line(heading, true, out);
  out.push_back('\n');
  if (body.find_first_not_of('\n') != std::string_view::npos) {
    out.push_back('\n');
    append_paragraph(body, out);
  }
  std::string fields;
  char iso[17];
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& f = record.fields[i];
    if (&f == memo || f.text.empty()) continue;
    if (!fields.empty()) fields.push_back('\n');
    fields.append(f.header->name).append(": ").append(display_value(f, iso));
  }
  if (!fields.empty()) {
    out.push_back('\n');
    append_paragraph(fields, out);
  }
}

std::string notes_file_base(const ExportRecord& record) {
  const ExportField* memo = memo_of(record);
  std::string_view first;
  if (memo != nullptr) first = first_line(memo->text);
  std::string base =
      first.empty() ? kind_title(record.kind, start_of(record), nullptr) : std::string(first);
  for (char& c : base) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
        c == '"' || c == '<' || c == '>' || c == '|') {
      c = '_';
    }
  }
  // A leading dot would hide the file, and "." and ".." are no names.
  if (!base.empty() && base[0] == '.') base[0] = '_';
  if (is_device_name(base)) base.insert(base.begin(), '_');
  base.resize(columns_prefix(base, kTitleColumns));
  return base;
}
