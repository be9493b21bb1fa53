#include "export/ical.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "charset/utf8.h"
#include "charset/word_scan.h"
#include "export/content_line.h"
#include "export/mapping.h"
#include "host/clock.h"
#include "lumarin_version.h"

namespace {

constexpr char kCalendarStart[] =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//Lumarin//lumarin " LUMARIN_VERSION "//JA\n";
constexpr char kCalendarEnd[] = "END:VCALENDAR\n";

// PRTY codes "0" to "3" (the second byte, as the layout reads it) and their PRIORITY.
constexpr char kPriorities[kLastPriority - kFirstPriority + 1] = {'1', '3', '5', '7'};

constexpr char kJournal[] = "VJOURNAL";

// The fields of one component by the tag that gives them a property (the first
// non-empty one of each tag), and which fields a property holds.
struct Entry {
  const ExportField* memo = nullptr;
  const ExportField* tim1 = nullptr;
  const ExportField* tim2 = nullptr;
  const ExportField* alrm = nullptr;
  const ExportField* etdy = nullptr;
  const ExportField* ltdy = nullptr;
  const ExportField* fndy = nullptr;
  const ExportField* prty = nullptr;
  const ExportField* scrt = nullptr;
  std::vector<const ExportField*> checks;
  std::vector<unsigned char> held;  // by field index: a property holds the value
};

// The calendar of the current run, and the stores reused from component to component.
struct CalendarState {
  bool begun = false;
  // COMPLETED times by date (year * 10000 + month * 100 + day): the zone's rules hold for
  // the run, and asking the C library for each to-do costs a look at the zone file each time.
  std::unordered_map<int, CivilTime> completedTimes;
  std::string stampLine;  // "DTSTAMP:...Z" and its line feed, the same for every component of a run
  Entry entry;
  std::string line;
  std::string description;  // DESCRIPTION's value, escaped
  std::string tagLine;
  std::string titleStore;
};
CalendarState Calendar;

// The UTC moment of a wall-clock time: in the --tz zone, else in the machine's.
bool zone_to_utc(const CivilTime& local, CivilTime& utc) {
  if (!ExportRun.fixedOffset) return clock_local_to_utc(local, utc);
  const long long minutes = minutes_of(local) - ExportRun.zoneOffset;
  if (minutes < 0) return false;
  civil_from_minutes(minutes, utc);
  utc.second = local.second;
  return utc.year >= 1 && utc.year <= 9999;
}

bool completed_time(const CivilTime& date, CivilTime& utc) {
  const int key = date.year * 10000 + date.month * 100 + date.day;
  const auto known = Calendar.completedTimes.find(key);
  if (known != Calendar.completedTimes.end()) {
    utc = known->second;
    return true;
  }
  if (!zone_to_utc(CivilTime{date.year, date.month, date.day, 0, 0, 0}, utc)) return false;
  Calendar.completedTimes.emplace(key, utc);
  return true;
}

void sort_fields(const ExportRecord& record, Entry& entry) {
  for (const ExportField** slot : {&entry.memo, &entry.tim1, &entry.tim2, &entry.alrm, &entry.etdy,
                                   &entry.ltdy, &entry.fndy, &entry.prty, &entry.scrt}) {
    *slot = nullptr;
  }
  entry.checks.clear();
  entry.held.assign(record.count, false);
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& f = record.fields[i];
    if (f.text.empty()) {
      entry.held[i] = true;  // nothing to keep
      continue;
    }
    const ExportField** slot = nullptr;
    switch (f.header->tag) {
      case kTagMem1:
        slot = &entry.memo;
        break;
      case kTagTim1:
        slot = &entry.tim1;
        break;
      case kTagTim2:
        slot = &entry.tim2;
        break;
      case kTagAlrm:
        slot = &entry.alrm;
        break;
      case kTagEtdy:
        slot = &entry.etdy;
        break;
      case kTagLtdy:
        slot = &entry.ltdy;
        break;
      case kTagFndy:
        slot = &entry.fndy;
        break;
      case kTagPrty:
        slot = &entry.prty;
        break;
      case kTagScrt:
        slot = &entry.scrt;
        break;
      case kTagChk1:
      case kTagChk2:
      case kTagChk3:
      case kTagChk4:
        entry.checks.push_back(&f);
        entry.held[i] = true;
        break;
      default:
        break;
    }
    if (slot != nullptr && *slot == nullptr) *slot = &f;
  }
}

// Marks the field as held by a property.
void hold(const ExportRecord& record, Entry& entry, const ExportField* field) {
  entry.held[static_cast<std::size_t>(field - record.fields.data())] = true;
}

bool is_date(const ExportField* f) {
  return f != nullptr && f->kind == kValueDate;
}
bool is_dated(const ExportField* f) {
  return f != nullptr && f->kind != kValueText;
}

constexpr std::size_t kCivilMax = 16;  // octets of 19940325T100000Z

// 19940325, 19940325T100000 (floating) or 19940325T100000Z (UTC), written at `o`.
char* put_civil(const CivilTime& t, bool withTime, bool utc, char* o) {
  o = put_digits(t.year, 4, o);
  o = put_digits(t.month, 2, o);
  o = put_digits(t.day, 2, o);
  if (!withTime) return o;
  *o++ = 'T';
  o = put_digits(t.hour, 2, o);
  o = put_digits(t.minute, 2, o);
  o = put_digits(t.second, 2, o);
  if (utc) *o++ = 'Z';
  return o;
}

void append_civil(const CivilTime& t, bool withTime, bool utc, std::string& line) {
  char text[kCivilMax];
  line.append(text, static_cast<std::size_t>(put_civil(t, withTime, utc, text) - text));
}

// "DTSTART:19940325T100000" (floating, or in UTC with --tz) or
// "DTSTART;VALUE=DATE:19940325", made on the stack: a date line never folds.
void date_property(std::string_view name, const ExportField& f, std::string& out) {
  static constexpr std::string_view kDateValue = ";VALUE=DATE:";
  const bool withTime = f.kind == kValueDateTime;
  char text[kFoldOctets + 1];
  static_assert(sizeof "DTSTART" - 1 + kDateValue.size() + kCivilMax <= kFoldOctets);
  // At most kFoldOctets octets and the line feed: nothing to fold.
  const std::size_t nameLength =
      std::min(name.size(), sizeof text - 1 - kDateValue.size() - kCivilMax);
  std::memcpy(text, name.data(), nameLength);
  char* o = text + nameLength;
  if (withTime) {
    *o++ = ':';
  } else {
    o = std::copy(kDateValue.begin(), kDateValue.end(), o);
  }
  CivilTime utc;
  if (withTime && ExportRun.utcTimes && zone_to_utc(f.when, utc)) {
    o = put_civil(utc, true, true, o);
  } else {
    o = put_civil(f.when, withTime, false, o);
  }
  *o++ = '\n';
  out.append(text, static_cast<std::size_t>(o - text));
}

// Writes the decimal digits of `value` (not negative) at `o`; returns the place after them.
char* put_count(long long value, char* o) {
  char digits[20];
  char* first = digits + sizeof digits;
  auto rest = static_cast<unsigned long long>(value);
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  const auto count = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(o, first, count);
  return o + count;
}

// An RFC 5545 duration, [-]P[nD][T[nH][nM]] ("PT0M" for none), written at `o` (room for
// 48 bytes).
char* put_duration(long long minutes, char* o) {
  if (minutes < 0) {
    *o++ = '-';
    minutes = -minutes;
  }
  *o++ = 'P';
  const long long days = minutes / 1440;
  const long long rest = minutes % 1440;
  if (days > 0) {
    o = put_count(days, o);
    *o++ = 'D';
  }
  if (rest > 0 || days == 0) {
    *o++ = 'T';
    if (rest / 60 > 0) {
      o = put_count(rest / 60, o);
      *o++ = 'H';
    }
    if (rest % 60 > 0 || rest / 60 == 0) {
      o = put_count(rest % 60, o);
      *o++ = 'M';
    }
  }
  return o;
}

// What the component is (VEVENT, VTODO or VJOURNAL) and the field it starts from (none:
// nullptr); holds the fields that say no more than that.
const ExportField* component_start(const ExportRecord& record, Entry& entry,
                                   const char*& component) {
  const ExportField* start = nullptr;
  component = kJournal;
  if (record.kind == kKindSchedule) {
    if (is_dated(entry.tim1)) {
      start = entry.tim1;
      // An ETDY that only repeats the start's date says nothing new.
      if (is_date(entry.etdy) && entry.etdy->when.year == start->when.year &&
          entry.etdy->when.month == start->when.month && entry.etdy->when.day == start->when.day) {
        hold(record, entry, entry.etdy);
      }
    } else if (is_date(entry.etdy)) {
      start = entry.etdy;
    }
    if (start != nullptr) component = "VEVENT";
  } else if (record.kind == kKindTodo) {
    component = "VTODO";
    if (is_date(entry.etdy) &&
        !(is_date(entry.ltdy) && minutes_of(entry.ltdy->when) < minutes_of(entry.etdy->when))) {
      start = entry.etdy;
    }
  } else if (is_date(entry.etdy)) {
    start = entry.etdy;
  }
  if (start != nullptr) hold(record, entry, start);
  return start;
}

// DUE, STATUS and COMPLETED, PRIORITY.
void write_todo(const ExportRecord& record, Entry& entry, std::string& out) {
  if (is_date(entry.ltdy)) {
    date_property("DUE", *entry.ltdy, out);
    hold(record, entry, entry.ltdy);
  }
  if (entry.fndy != nullptr) {
    CivilTime done;
    if (is_date(entry.fndy)) {
      out.append("STATUS:COMPLETED\n");
      if (completed_time(entry.fndy->when, done)) {
        char text[sizeof "COMPLETED:\n" + kCivilMax];
        std::memcpy(text, "COMPLETED:", 10);
        char* o = put_civil(done, true, true, text + 10);
        *o++ = '\n';
        out.append(text, static_cast<std::size_t>(o - text));
        hold(record, entry, entry.fndy);
      }
    }
  }
  if (entry.prty != nullptr) {
    const std::string& code = entry.prty->text;
    const auto at =
        static_cast<unsigned char>(code.size() > kPriorityCodeAt ? code[kPriorityCodeAt] : 0);
    if (at >= kFirstPriority && at <= kLastPriority) {
      char text[] = "PRIORITY:0\n";
      text[sizeof text - 3] = kPriorities[at - kFirstPriority];
      out.append(text, sizeof text - 1);
      // "00" to "03" only repeat the priority; another first byte is kept as it is.
      if (code.size() == 2 && code[0] == '0') hold(record, entry, entry.prty);
    }
  }
}

// Appends the TEXT escape of `field`'s "TAG: value" line to `store`, after a line break
// where the store holds something, as append_tag_line makes the line; `controls` counts
// what the escape of a memo escaped on the way replaced.
void append_escaped_tag_line(const ExportField& field, std::string& store, long long& controls) {
  std::string& line = Calendar.tagLine;
  line.clear();
  if (field.escaped) {
    line.append(field.header->name).append(": ");  // the value is escaped already
  } else {
    append_tag_line(field, line);
  }
  if (!store.empty()) store.append("\\n");
  content_append_text(store, line);
  if (field.escaped) {
    store.append(field.text);
    controls += field.parts.controls;
  }
}

// SUMMARY, the first line of MEM1 cut to a title (without a memo, the entry's kind and
// start), and DESCRIPTION: all of MEM1 when the summary is less, then a "TAG: value" line
// for every field that no property holds. Returns the summary.
std::string_view write_texts(const ExportRecord& record, const Entry& entry,
                             const ExportField* start, std::string& out) {
  std::string_view summary;
  const ExportField* memo = nullptr;  // MEM1, where the summary is less
  if (entry.memo != nullptr) {
    const ExportField& m = *entry.memo;
    const std::string_view head =
        m.escaped ? std::string_view(m.parts.firstLine) : first_line(m.text);
    summary = cut_title(head, Calendar.titleStore);
    if (m.escaped ? m.parts.more || summary != head : summary != m.text) memo = &m;
  } else {
    Calendar.titleStore = kind_title(record.kind, start, entry.ltdy);
    summary = Calendar.titleStore;
  }
  if (!summary.empty()) content_text_line("SUMMARY", summary, out);
  // The memo, then the tag lines, escaped: a memo escaped on the way goes out as it
  // stands unless tag lines follow it.
  bool tagLines = false;
  for (std::size_t i = 0; i < record.count && !tagLines; ++i) tagLines = !entry.held[i];
  long long controls = 0;
  if (memo != nullptr && memo->escaped && !tagLines) {
    content_escaped_line("DESCRIPTION", memo->text, out);
    utf8_replaced_add(memo->parts.controls);
    return summary;
  }
  std::string& store = Calendar.description;
  store.clear();
  if (memo != nullptr && memo->escaped) {
    store.assign(memo->text);
    controls += memo->parts.controls;
  } else if (memo != nullptr) {
    content_append_text(store, memo->text);
  }
  for (std::size_t i = 0; i < record.count; ++i) {
    if (!entry.held[i]) append_escaped_tag_line(record.fields[i], store, controls);
  }
  if (!store.empty()) content_escaped_line("DESCRIPTION", store, out);
  utf8_replaced_add(controls);
  return summary;
}

}  // namespace

bool ical_is_journal(const ExportRecord& record) {
  if (record.kind == kKindAddress) return false;
  sort_fields(record, Calendar.entry);
  const char* component = nullptr;
  component_start(record, Calendar.entry, component);
  return component == kJournal;
}

void ical_reset() {
  Calendar.begun = false;
  Calendar.completedTimes.clear();
  Calendar.stampLine.assign("DTSTAMP:");
  append_civil(ExportRun.stamp, true, true, Calendar.stampLine);
  Calendar.stampLine.push_back('\n');
}

void ical_write_record(const ExportRecord& record, std::string& out) {
  if (record.kind == kKindAddress) return;
  Entry& entry = Calendar.entry;
  std::string& line = Calendar.line;
  sort_fields(record, entry);
  if (entry.memo != nullptr) hold(record, entry, entry.memo);
  const char* component = nullptr;
  const ExportField* start = component_start(record, entry, component);

  if (!Calendar.begun) {
    out.append(kCalendarStart);
    Calendar.begun = true;
  }
  // Lines that never fold, written as they stand in one piece.
  const std::string_view name = component;
  char head[sizeof "BEGIN:VJOURNAL\nUID:\n" + sizeof record.uid];
  std::memcpy(head, "BEGIN:", 6);
  char* o = copy_short(head + 6, name.data(), name.size());
  std::memcpy(o, "\nUID:", 5);
  o += 5;
  std::memcpy(o, record.uid, sizeof record.uid - 1);
  o += sizeof record.uid - 1;
  *o++ = '\n';
  out.append(head, static_cast<std::size_t>(o - head));
  out.append(Calendar.stampLine);
  if (start != nullptr) date_property("DTSTART", *start, out);

  const bool event = record.kind == kKindSchedule && start != nullptr;
  if (event && start->kind == kValueDateTime && entry.tim2 != nullptr &&
      entry.tim2->kind == kValueDateTime &&
      minutes_of(entry.tim2->when) > minutes_of(start->when)) {
    date_property("DTEND", *entry.tim2, out);
    hold(record, entry, entry.tim2);
  } else if (event && start->kind == kValueDate && is_date(entry.tim2) &&
             minutes_of(entry.tim2->when) > minutes_of(start->when)) {
    // Several days: the end of an all-day entry is the day after its last.
    ExportField end = *entry.tim2;
    civil_from_minutes(minutes_of(end.when) + 1440, end.when);
    date_property("DTEND", end, out);
    hold(record, entry, entry.tim2);
  }
  if (record.kind == kKindTodo) write_todo(record, entry, out);
  if (entry.scrt != nullptr && static_cast<unsigned char>(entry.scrt->text[0]) == kSecretFlag) {
    out.append("CLASS:PRIVATE\n");
    if (entry.scrt->text.size() == 1) hold(record, entry, entry.scrt);
  }
  categories_line(entry.checks, line, out);

  const bool alarm = event && is_dated(entry.alrm);
  if (alarm) hold(record, entry, entry.alrm);
  const std::string_view summary = write_texts(record, entry, start, out);
  if (alarm) {
    out.append("BEGIN:VALARM\nACTION:DISPLAY\n");
    content_text_line("DESCRIPTION", summary, out);
    char trigger[64] = "TRIGGER:";
    char* after = put_duration(minutes_of(entry.alrm->when) - minutes_of(start->when), trigger + 8);
    *after++ = '\n';
    out.append(trigger, static_cast<std::size_t>(after - trigger));
    out.append("END:VALARM\n");
  }
  char tail[sizeof "END:VJOURNAL\n"];
  std::memcpy(tail, "END:", 4);
  o = copy_short(tail + 4, name.data(), name.size());
  *o++ = '\n';
  out.append(tail, static_cast<std::size_t>(o - tail));
}

const char* ical_closing() {
  return Calendar.begun ? kCalendarEnd : nullptr;
}

void ical_finish(std::string& out) {
  if (Calendar.begun) out.append(kCalendarEnd);
  Calendar.begun = false;
}
