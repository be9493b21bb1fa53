#include "export/run.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "charset/utf8.h"
#include "export/field_text.h"
#include "export/folder.h"
#include "export/ical.h"
#include "export/json.h"
#include "export/mapping.h"
#include "export/notes.h"
#include "export/record.h"
#include "export/state.h"
#include "export/uid.h"
#include "export/vcard.h"
#include "host/sjis.h"
#include "record/fields.h"
#include "record/items.h"
#include "record/settings.h"
#include "record/tags.h"

ExportRunInfo ExportRun;

namespace {

// The state of an export run, gathered in one place.
struct RunState {
  bool useItems = false;
  // The current header's fields by field number (0 is the "i"); a deque, so that the
  // "#N" entries that a longer record adds leave earlier entries where they are.
  std::deque<HeaderTag> header;
  // The same entries by field number in one array, for the lookup of every field;
  // made again whenever the header grows.
  std::vector<const HeaderTag*> headerIndex;
  RecordKind kind = kKindMemo;
  ExportRecord record;
  std::string text;   // what one record (or title) writes, reused
  std::string title;  // a "T" line's text, reused
  long long notesWritten = 0;
};
RunState State;

// With an item file, a field is taken when a listed item begins its header tag.
bool taken_by_items(const unsigned char* bytes, std::size_t length) {
  if (!State.useItems) return true;
  for (int item = 0; item < ItemList.count; ++item) {
    const std::size_t tagLength = std::strlen(ItemList.tags[item]);
    if (tagLength <= length &&
        equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(ItemList.tags[item]),
                        tagLength)) {
      return true;
    }
  }
  return false;
}

// "#7": how a field that its header does not name is named.
std::string field_number_name(std::size_t field) {
  std::string name = std::to_string(field);
  name.insert(name.begin(), '#');
  return name;
}

void index_header() {
  State.headerIndex.clear();
  for (const HeaderTag& entry : State.header) State.headerIndex.push_back(&entry);
}

// The header entry of field `field`, "#N" entries made for fields beyond the header.
const HeaderTag& header_tag(int32_t field) {
  const auto at = static_cast<std::size_t>(field);
  if (at < State.headerIndex.size()) return *State.headerIndex[at];
  while (State.header.size() <= static_cast<std::size_t>(field)) {
    HeaderTag extra;
    extra.name = field_number_name(State.header.size());
    extra.taken = taken_by_items(nullptr, 0);
    if (Settings.exportKind == kExportJson) extra.jsonKey = json_key(extra);
    State.header.push_back(std::move(extra));
  }
  index_header();
  return State.header[at];
}

// A generated "TAG#2" that another field of the header is named already takes the next
// free number, so that no key of a record comes twice.
void unique_json_keys() {
  std::unordered_set<std::string> used;
  for (const HeaderTag& entry : State.header) {
    if (entry.repeat == 1) used.insert(entry.name);
  }
  for (HeaderTag& entry : State.header) {
    if (entry.repeat == 1) continue;
    int32_t number = entry.repeat;
    while (used.count(json_key_name(entry.name, number)) != 0) ++number;
    const std::string name = json_key_name(entry.name, number);
    used.insert(name);
    entry.jsonKey = json_key_of(name);
  }
}

RecordKind kind_of_header() {
  bool todo = false;
  bool schedule = false;
  for (const HeaderTag& entry : State.header) {
    switch (entry.tag) {
      case kTagName:
      case kTagOfce:
        return kKindAddress;
      case kTagLtdy:
      case kTagFndy:
      case kTagPrty:
        todo = true;
        break;
      case kTagTim1:
      case kTagTim2:
      case kTagAlrm:
      case kTagEtdy:
        schedule = true;
        break;
      default:
        break;
    }
  }
  if (todo) return kKindTodo;
  return schedule ? kKindSchedule : kKindMemo;
}

bool export_writes(RecordKind kind) {
  switch (Settings.exportKind) {
    case kExportJson:
      return true;
    case kExportVcard:
      return kind == kKindAddress;
    case kExportIcal:
    case kExportNotes:
      return kind != kKindAddress;
    default:
      return false;
  }
}

}  // namespace

void export_reset() {
  State = RunState();
  Export = ExportState();
  uid_reset();
  ical_reset();
  folder_reset();
}

bool export_begin(bool useItems) {
  State.useItems = useItems;
  State.header.clear();
  State.headerIndex.clear();
  State.kind = kKindMemo;
  uid_reset();
  State.text.clear();
  State.notesWritten = 0;
  ExportRun.utcTimes = Settings.zoneKind != kZoneFloating;
  ExportRun.fixedOffset = Settings.zoneKind == kZoneFixed;
  ExportRun.zoneOffset = Settings.zoneOffset;
  ExportRun.stamp = CivilTime{1970, 1, 1, 0, 0, 0};
  if (Settings.exportKind == kExportIcal) {
    CivilTime now;
    if (clock_run_time(now)) ExportRun.stamp = now;
  }
  ical_reset();
  if (!Settings.folder.empty()) folder_begin();
  if (!utf8_table_init()) return false;
  field_text_begin();
  return true;
}

void export_header_line(BufioHandle /*textHandle*/) {
  State.header.clear();
  State.headerIndex.clear();
  State.header.emplace_back();  // field 0, the "i"
  std::unordered_map<std::string, int32_t> counts;
  const unsigned char* line = LineBuffer.bytes.data();
  walk_values([&](int32_t field, std::size_t begin, std::size_t end) {
    header_tag(field - 1);  // "#N" for unquoted fields before this one
    HeaderTag entry;
    const std::size_t length = end - begin;
    if (length == 0) {
      entry.name = field_number_name(static_cast<std::size_t>(field));
    } else {
      sjis_to_utf8(line + begin, length, entry.name);
      std::string folded(reinterpret_cast<const char*>(line + begin), length);
      for (char& c : folded) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
      entry.repeat = ++counts[folded];
    }
    entry.tag = export_tag(line + begin, length);
    if (const TagRule* rule = tag_rule(line + begin, length)) entry.value = rule->value;
    entry.taken = taken_by_items(line + begin, length);
    if (Settings.exportKind == kExportJson) entry.jsonKey = json_key(entry);
    if (State.header.size() == static_cast<std::size_t>(field)) {
      State.header.push_back(std::move(entry));
    } else {
      State.header[static_cast<std::size_t>(field)] = std::move(entry);
    }
  });
  if (Settings.exportKind == kExportJson) unique_json_keys();
  index_header();
  State.kind = kind_of_header();
}

void export_title_line(long long lineNumber, BufioHandle textHandle) {
  if (Settings.exportKind != kExportJson) return;
  std::string& title = State.title;
  title.clear();
  walk_values([&](int32_t field, std::size_t begin, std::size_t end) {
    if (field == 1) field_text(begin, end, false, false, title);
  });
  State.text.clear();
  json_write_title(title, lineNumber, State.text);
  bufio_write(reinterpret_cast<const unsigned char*>(State.text.data()), State.text.size(),
              textHandle);
}

namespace {

// The value [begin, end) of LineBuffer as the field `f` of the header's tag.
void read_field(const HeaderTag& header, std::size_t begin, std::size_t end, ExportField& f) {
  const unsigned char* line = LineBuffer.bytes.data();
  f.header = &header;
  f.kind =
      header.value == kTagValueText
          ? kValueText
          : parse_date_time(line + begin, end - begin, header.value == kTagValueDateOrTime, f.when);
  f.escaped = f.kind == kValueText && header.tag == kTagMem1 &&
              Settings.exportKind == kExportIcal && Export.memoEscapedOnTheWay;
  if (f.escaped) {
    // The title needs no more of the first line than its columns, and a byte more.
    field_text_escaped(begin, end, true, kTitleColumns + 1, f.text, f.parts);
  } else if (f.kind != kValueText && Export.wordScan) {
    // Read as a date, the value is 8 or 12 ASCII digits: its text as it stands.
    f.text.assign(reinterpret_cast<const char*>(line + begin), end - begin);
  } else {
    field_text(begin, end, header.tag == kTagMem1, Settings.exportKind == kExportJson, f.text);
  }
}

}  // namespace

void export_record_line(long long recordNumber, long long lineNumber, BufioHandle textHandle) {
  if (!export_writes(State.kind)) return;
  ExportRecord& record = State.record;
  record.kind = State.kind;
  record.number = recordNumber;
  record.line = lineNumber;
  record.count = 0;

  const unsigned char* line = LineBuffer.bytes.data();
  const bool hasUid = Settings.exportKind != kExportJson;
  uint64_t h[2] = {};
  if (hasUid) {
    // From the bytes as read, before the organizer characters are converted in place.
    auto length = static_cast<std::size_t>(record_length());
    if (length > 0 && line[length - 1] == '\n') --length;
    hash128(line, length, 0, h);
    seen_prefetch(h[0]);  // counted after the fields, when the slot has come
  }

  walk_values([&](int32_t field, std::size_t begin, std::size_t end) {
    const HeaderTag& header = header_tag(field);
    if (!header.taken) return;
    if (record.count == record.fields.size()) record.fields.emplace_back();
    read_field(header, begin, end, record.fields[record.count++]);
  });
  if (hasUid) make_uid(h, seen_count(h[0]), record.uid);

  State.text.clear();
  const bool folder = !Settings.folder.empty();
  switch (Settings.exportKind) {
    case kExportJson:
      json_write_record(record, State.text);
      break;
    case kExportVcard:
      vcard_write_record(record, State.text);
      if (folder) folder_write(std::string(record.uid) + ".vcf", State.text, true);
      break;
    case kExportIcal:
      ical_write_record(record, State.text);
      if (folder) {
        // A file of its own holds a whole calendar.
        ical_finish(State.text);
        folder_write(std::string(record.uid) + ".ics", State.text, true);
      }
      break;
    case kExportNotes:
      if (!ical_is_journal(record)) return;
      if (folder) {
        State.text.append("---\nuid: ").append(record.uid).append("\n---\n\n");
        notes_write_record(record, State.text);
        folder_write(folder_note_name(notes_file_base(record), record.uid), State.text, false);
      } else {
        // Sections of one document, a blank line between them.
        if (State.notesWritten++ > 0) State.text.push_back('\n');
        notes_write_record(record, State.text);
      }
      break;
    default:
      break;
  }
  if (folder) return;
  bufio_write(reinterpret_cast<const unsigned char*>(State.text.data()), State.text.size(),
              textHandle);
  // A calendar cut back after a write error still ends, so that it parses.
  if (Settings.exportKind == kExportIcal) bufio_set_closing(textHandle, ical_closing());
}

void export_end(BufioHandle textHandle) {
  State.text.clear();
  if (!Settings.folder.empty()) return;
  if (Settings.exportKind == kExportIcal) ical_finish(State.text);
  bufio_write(reinterpret_cast<const unsigned char*>(State.text.data()), State.text.size(),
              textHandle);
}

const LineSink ExportSink = {export_begin, export_header_line, export_title_line,
                             export_record_line, export_end};
