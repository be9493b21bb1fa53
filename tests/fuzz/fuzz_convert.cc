// The whole conversion, with the Settings, the item file and the data file taken from
// the fuzzer's bytes. Beyond what the sanitizers catch it checks that every record line is
// counted, that every line feed reaches the text file as CR LF, that data format copies
// every header and "T" line, that nothing is printed and no slot is left open, and that a
// text file which fills up part-way is cut back to a prefix of the good text that ends a
// record (a calendar then ends), and the run says so.
// Exports also go to a temporary folder, one file per entry, each well-formed, and a
// second run leaves every file as it was.
//
// Input layout:
//   [0] margin: 10 + value % 111        [1] flags, see below (bits 4-5: the export,
//                                           bits 6-7: how the data file's characters are read)
//   [2] separator length                [3..4] item file length, little-endian
//   [5] fail point, in 256ths of the good text's length; its value % 3 also picks the
//       zone of the calendar's times: none, +09:00, -05:30
//   [6] where the export goes, see below
//   then the separator (up to its first NUL), the item file, and the data file.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bufio/BUFIO.h"
#include "driver/sink.h"
#include "host/console.h"
#include "host/messages.h"
#include "host/sjis.h"
#include "layout/state.h"
#include "record/convert.h"
#include "record/settings.h"
#include "record/utf8_input.h"
#include "text_mode.h"

namespace {

constexpr std::size_t kHeaderBytes = 7;
constexpr int kMarginChoices = 111;  // margins 10 to 120

constexpr uint8_t kFlagSpaces = 0x01;
constexpr uint8_t kFlagDataFormat = 0x02;
constexpr uint8_t kFlagItemFile = 0x04;
constexpr uint8_t kFlagFailingText = 0x08;
constexpr int kExportShift = 4;  // two bits: none, JSON Lines, vCard, iCalendar
constexpr int16_t kExportByBits[] = {kExportNone, kExportJson, kExportVcard, kExportIcal};
// Byte 6.
constexpr uint8_t kFlagNotes = 0x01;   // the notes in place of the export of bits 4-5
constexpr uint8_t kFlagFolder = 0x02;  // the export into a folder, one file per entry
constexpr int32_t kZoneOffsets[] = {0, 9 * 60, -(5 * 60 + 30)};
constexpr int kFromShift = 6;  // two bits: auto, Shift-JIS, UTF-8, auto
constexpr int16_t kFromByBits[] = {kFromAuto, kFromSjis, kFromUtf8, kFromAuto};
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Well-formed UTF-8: every export writes nothing else.
bool is_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    if (b < 0x80) {
      more = 0;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
    } else {
      return false;
    }
    if (more > 0 && i + more >= text.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  console_capture(nullptr);
  std::fprintf(stderr, "fuzz_convert: %s\n", what);
  std::abort();
}

struct DataLines {
  long long records = 0;
  std::vector<std::string> copied;  // header and "T" lines, which /d copies as read
};

// The lines as the engine sees them: a byte order mark skipped unless the data is read as
// Shift-JIS, and each line in code page 932 when the data is UTF-8.
DataLines classify(const std::string& data, bool utf8) {
  DataLines result;
  std::string delivered = fuzz::read_translation(data);
  if (Settings.from != kFromSjis && delivered.rfind(kByteOrderMark, 0) == 0) {
    delivered.erase(0, 3);
  }
  for (std::string line : fuzz::split_lines(delivered)) {
    if (utf8) {
      std::string converted;
      utf8_to_cp932(reinterpret_cast<const unsigned char*>(line.data()), line.size(), converted);
      line = converted;
    }
    if (line.size() < 2 || line[0] != '"') continue;
    const unsigned char kind = ascii_lower(static_cast<unsigned char>(line[1]));
    if (kind == 'd') ++result.records;
    if (kind == 't' || (kind == 'i' && line.size() >= 3 && line[2] == '"')) {
      result.copied.push_back(line);
    }
  }
  return result;
}

// With /d every header and "T" line stands in the text whole and in its order.
bool copies_in_order(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t from = 0;
  for (const std::string& line : lines) {
    const std::size_t at = text.find(fuzz::write_translation(line), from);
    if (at == std::string::npos) return false;
    from = at + 1;
  }
  return true;
}

// Every message is "bufio:write error\n", and there is one exactly when `failed`.
bool only_write_errors(const std::string& console, bool failed) {
  const std::size_t n = std::strlen(kMsgBufioWrite);
  if (console.size() % n != 0 || failed != !console.empty()) return false;
  for (std::size_t at = 0; at < console.size(); at += n) {
    if (console.compare(at, n, kMsgBufioWrite) != 0) return false;
  }
  return true;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a text file that filled up after `failAfter` bytes may hold of the `good` text:
// its start, no longer than what fitted, ending where an export's record ends; a calendar
// that had begun then gets its end.
bool whole_records_kept(const std::string& good, const std::string& kept, long long failAfter) {
  if (static_cast<long long>(kept.size()) > failAfter) return false;
  if (kept.empty()) return true;
  std::string body = kept;
  if (Settings.exportKind == kExportIcal) {
    const std::string end = "END:VCALENDAR\r\n";
    if (!ends_with(body, end)) return false;
    body.resize(body.size() - end.size());
    if (!ends_with(body, "END:VEVENT\r\n") && !ends_with(body, "END:VTODO\r\n") &&
        !ends_with(body, "END:VJOURNAL\r\n")) {
      return false;
    }
  }
  if (good.compare(0, body.size(), body) != 0) return false;
  if (Settings.exportKind == kExportJson) return ends_with(body, "\n");
  // A note begins with its heading, after a blank line unless it is the first.
  if (Settings.exportKind == kExportNotes) return good.compare(body.size(), 4, "\n## ") == 0;
  if (Settings.exportKind == kExportVcard) return ends_with(body, "END:VCARD\r\n");
  return Settings.exportKind == kExportIcal || ends_with(body, "\r\n") || body == good;
}

// convert_memory with a text file that takes `failAfter` bytes and no more.
long long convert_into_failing_text(const std::string* items, const std::string& data,
                                    std::string& text, long long failAfter) {
  text.clear();
  const BufioHandle dataHandle =
      bufio_open_memory(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  const BufioHandle textHandle = bufio_open_sink(
      &text, failAfter, Settings.exportKind == kExportJson || Settings.exportKind == kExportNotes);
  BufioHandle itemHandle = kNoHandle;
  if (items != nullptr) {
    itemHandle =
        bufio_open_memory(reinterpret_cast<const unsigned char*>(items->data()), items->size());
  }
  if (dataHandle == kNoHandle || textHandle == kNoHandle ||
      (items != nullptr && itemHandle == kNoHandle)) {
    fail("no BUFIO slot");
  }
  const long long records = convert_file(run_sink(), dataHandle, itemHandle, textHandle);
  bufio_closeall();
  return records;
}

// A folder of this process's own, emptied for each run and removed at the end.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    char pattern[] = "/tmp/fuzz_convert.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) fail("no temporary folder");
    path = made;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& scratch_folder() {
  static const ScratchFolder folder;
  return folder.path;
}

struct FolderFile {
  std::string bytes;
  ino_t inode = 0;
  long long mtimeNs = 0;
  bool operator==(const FolderFile&) const = default;
};

std::map<std::string, FolderFile> folder_files() {
  std::map<std::string, FolderFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_folder())) {
    FolderFile file;
    struct stat info;
    if (::stat(entry.path().c_str(), &info) != 0) fail("a folder file cannot be read");
    file.inode = info.st_ino;
    file.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    FILE* in = std::fopen(entry.path().c_str(), "rb");
    if (in == nullptr) fail("a folder file cannot be opened");
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
      file.bytes.append(chunk, got);
    }
    std::fclose(in);
    files[entry.path().filename().string()] = std::move(file);
  }
  return files;
}

// The export into the folder, twice: well-formed files, none left half-written, and the
// second run writes nothing.
void check_folder_export(const std::string* itemFile, const std::string& data, long long records) {
  for (const auto& entry : std::filesystem::directory_iterator(scratch_folder())) {
    std::filesystem::remove_all(entry.path());
  }
  Settings.folder = scratch_folder();
  std::string text;
  if (convert_memory(run_sink(), itemFile, data, text) != records) {
    fail("folder output changed the record count");
  }
  if (!text.empty()) fail("folder output wrote to the text file");
  const auto first = folder_files();
  for (const auto& [name, file] : first) {
    if (name[0] == '.') fail("a temporary file was left in the folder");
    if (!is_utf8(file.bytes) || !is_utf8(name)) fail("a folder file that is not UTF-8");
    if (Settings.exportKind == kExportNotes) {
      if (file.bytes.find('\r') != std::string::npos) fail("a CR in a note");
      if (file.bytes.rfind("---\nuid: ", 0) != 0) fail("a note without its front matter");
    } else if (!fuzz::every_lf_after_cr(file.bytes)) {
      fail("a line feed was stored without its CR in a folder file");
    }
  }
  convert_memory(run_sink(), itemFile, data, text);
  if (folder_files() != first) fail("a second folder export changed the folder");
  Settings.folder.clear();
}

void expect_all_slots_free() {
  const BufioHandle h = bufio_open_memory(nullptr, 0);
  if (h != 0) fail("a BUFIO slot was left open");
  bufio_close(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const uint8_t flags = bytes[1];
  const uint8_t output = bytes[6];
  std::size_t at = kHeaderBytes;

  // iCalendar stamps its entries with the clock: the same for every run here.
  static const bool stamped = setenv("SOURCE_DATE_EPOCH", "0", 1) == 0;
  (void)stamped;

  settings_reset();
  Settings.exportKind = kExportByBits[(flags >> kExportShift) & 3];
  if (output & kFlagNotes) Settings.exportKind = kExportNotes;
  Settings.zoneOffset = kZoneOffsets[bytes[5] % 3];
  Settings.zoneKind = Settings.zoneOffset == 0 ? kZoneFloating : kZoneFixed;
  Settings.from = kFromByBits[(flags >> kFromShift) & 3];
  Settings.margin = static_cast<int16_t>(kMinMargin + bytes[0] % kMarginChoices);
  Settings.useSpaces = (flags & kFlagSpaces) ? 1 : 0;
  Settings.dataFormat = (flags & kFlagDataFormat) ? 1 : 0;
  // As the command line makes it: the text, then a line feed unless it is empty.
  const std::size_t separatorBytes = std::min<std::size_t>(bytes[2], size - at);
  Settings.separator.assign(reinterpret_cast<const char*>(bytes + at),
                            strnlen(reinterpret_cast<const char*>(bytes + at), separatorBytes));
  if (!Settings.separator.empty()) Settings.separator += '\n';
  at += separatorBytes;

  const std::size_t itemBytes = std::min<std::size_t>(bytes[3] | (bytes[4] << 8), size - at);
  const std::string items(reinterpret_cast<const char*>(bytes + at), itemBytes);
  at += itemBytes;
  const std::string data(reinterpret_cast<const char*>(bytes + at), size - at);
  const std::string* itemFile = (flags & kFlagItemFile) ? &items : nullptr;

  std::string console;
  console_capture(&console);
  bufio_clear_error();

  std::string text;
  const long long records = convert_memory(run_sink(), itemFile, data, text);
  const bool utf8 = input_is_utf8();
  if (utf8 != (Settings.from == kFromUtf8) && Settings.from != kFromAuto) {
    fail("--from was not followed");
  }
  const bool marked = fuzz::read_translation(data).rfind(kByteOrderMark, 0) == 0;
  if (Settings.from == kFromAuto && marked && !utf8) fail("a byte order mark read as Shift-JIS");
  const DataLines lines = classify(data, utf8);
  if (records != lines.records) fail("record count differs from the record lines");
  if (Settings.dataFormat && Settings.exportKind == kExportNone &&
      !copies_in_order(text, lines.copied)) {
    fail("a header or \"T\" line is missing from the data-format text");
  }
  if (Settings.exportKind == kExportJson) {
    if (text.find('\r') != std::string::npos) fail("a CR in JSON Lines");
    if (!text.empty() && text.back() != '\n') fail("JSON Lines that do not end a line");
  } else if (Settings.exportKind == kExportNotes) {
    if (text.find('\r') != std::string::npos) fail("a CR in the notes");
  } else if (!fuzz::every_lf_after_cr(text)) {
    fail("a line feed was stored without its CR");
  }
  if (Settings.exportKind != kExportNone && !is_utf8(text)) fail("an export that is not UTF-8");
  if (!console.empty() || bufio_had_error()) fail("a good run printed something");
  expect_all_slots_free();

  if (Settings.exportKind == kExportNone) {
    // The layout's own CR LF line ends against LF ones that BUFIO stores as CR LF.
    Layout.storedLineEnds = false;
    std::string translated;
    convert_memory(run_sink(), itemFile, data, translated);
    Layout.storedLineEnds = true;
    if (translated != text) fail("stored line ends gave another text than translated ones");
    expect_all_slots_free();
  }

  const bool folderKind = Settings.exportKind == kExportVcard ||
                          Settings.exportKind == kExportIcal || Settings.exportKind == kExportNotes;
  if ((output & kFlagFolder) && folderKind) {
    check_folder_export(itemFile, data, records);
    if (!console.empty() || bufio_had_error()) fail("a folder export printed something");
    expect_all_slots_free();
  }

  if (flags & kFlagFailingText) {
    const long long failAfter = static_cast<long long>(text.size()) * bytes[5] / 256;
    std::string partial;
    const long long again = convert_into_failing_text(itemFile, data, partial, failAfter);
    const bool failed = static_cast<long long>(text.size()) > failAfter;
    if (again != records) fail("a failing text file changed the record count");
    if (!failed && partial != text) fail("a text file that did not fill up differs");
    if (failed && !whole_records_kept(text, partial, failAfter)) {
      fail("a failing text file holds other than whole records of the good text");
    }
    if (bufio_had_error() != (failed ? 1 : 0) || !only_write_errors(console, failed)) {
      fail("a failing text file was not reported, or a good one was");
    }
    expect_all_slots_free();
  }

  console_capture(nullptr);
  return 0;
}
