/*
 * Takes stock of the export folder once, then hands out note names and replaces files by way of a
 * temporary one. folder_begin fills the maps in Folder, and folder_note_name and folder_write
 * decide from those maps, not from a fresh look at the disk. It therefore has to run before them:
 * without it an existing file counts as absent, so its name seems free and its content is not
 * compared. Failures are gathered in one flag that stays set until folder_reset.
 */
#include "export/folder.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bufio/BUFIO.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/messages.h"
#include "host/sjis.h"
#include "record/settings.h"

namespace {

constexpr std::string_view kStampPrefix = "DTSTAMP:";
constexpr std::string_view kNoteExtension = ".md";

struct FolderState {
  // The folder's entries by their name with ASCII folded to lower case: the real name.
  std::unordered_map<std::string, std::string> entries;
  std::unordered_set<std::string> used;                     // note names this run took, folded
  std::unordered_map<std::string, std::string> notesByUid;  // a note's UID: its file's name
  bool failed = false;
  // Stores reused from file to file.
  LineStore line;
  // Filled while the folder is listed; `old` takes the files read later for a comparison. Each
  // holds its content only until the next read into it.
  std::string text;
  std::string old;
};
FolderState Folder;

// Works byte by byte, so the length stays the same; is_numbered_name relies on that when it cuts
// by size.
std::string folded(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return lower;
}

// The file's text as a text-mode read gives it (CR LF as LF); false when it cannot be read.
bool read_text(const std::string& path, std::string& text) {
  text.clear();
  const BufioHandle handle = bufio_open(path.c_str(), "rt");
  if (handle == kNoHandle) return false;
  LineStore& line = Folder.line;
  while (bufio_gets(line, handle)) {
    text.append(reinterpret_cast<const char*>(line.bytes.data()), line.length);
  }
  bufio_close(handle);
  return true;
}

// Equal line by line, the DTSTAMP lines of both left out.
bool same_but_stamp(std::string_view a, std::string_view b) {
  // Takes the next line off `text` with its line feed, passing over stamp lines. A blank line
  // comes back as "\n", so an empty result means the end of the text and nothing else.
  auto next = [](std::string_view& text) {
    for (;;) {
      const std::size_t end = text.find('\n');
      const std::string_view line =
          text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
      text.remove_prefix(line.size());
      if (line.substr(0, kStampPrefix.size()) != kStampPrefix) return line;
    }
  };
  for (;;) {
    const std::string_view lineA = next(a);
    const std::string_view lineB = next(b);
    if (lineA != lineB) return false;
    if (lineA.empty()) return true;
  }
}

void report_failure(const std::string& path) {
  console_printf(kMsgTextOpen, path.c_str());
  Folder.failed = true;
}

// True when `name` is `base`.md or `base N`.md, ASCII case aside.
bool is_numbered_name(const std::string& name, const std::string& base) {
  const std::string key = folded(name);
  const std::string stem = folded(base);
  // The length test keeps stem and extension from overlapping, which would make the subtraction
  // below wrap around. With base "Plan", "plan 12.md" leaves " 12" and passes; "plan 02.md" and
  // "planner.md" do not.
  if (key.size() < stem.size() + kNoteExtension.size() || !key.starts_with(stem) ||
      !key.ends_with(kNoteExtension)) {
    return false;
  }
  const std::string_view number =
      std::string_view(key).substr(stem.size(), key.size() - stem.size() - kNoteExtension.size());
  if (number.empty()) return true;
  if (number.size() < 2 || number[0] != ' ' || number[1] == '0') return false;
  for (const char c : number.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

void folder_reset() {
  Folder = FolderState();
}

void folder_begin() {
  folder_reset();
  std::vector<std::string> names;
  // With no listing the maps stay empty, and folder_write then writes without comparing.
  if (!fs_list_utf8(Settings.folder, names)) return;
  std::string& text = Folder.text;
  for (const std::string& name : names) {
    const std::string key = folded(name);
    Folder.entries.emplace(key, name);
    // Only the notes export looks files up by UID, so other kinds need the names alone and open
    // nothing here.
    if (Settings.exportKind != kExportNotes || !key.ends_with(kNoteExtension)) continue;
    if (read_text(fs_join_utf8(Settings.folder, name), text)) {
      const std::string uid = note_front_matter_uid(text);
      // Where two notes carry the same UID, the first one listed is kept.
      if (!uid.empty()) Folder.notesByUid.emplace(uid, name);
    }
  }
}

void folder_write(const std::string& name, std::string_view content, bool crlf) {
  const std::string path = fs_join_utf8(Settings.folder, name);
  std::string& old = Folder.old;
  if (Folder.entries.count(folded(name)) != 0 && read_text(path, old) &&
      same_but_stamp(old, content)) {
    return;
  }
  const std::string temporary = fs_join_utf8(Settings.folder, "." + name + ".tmp");
  const BufioHandle handle = bufio_open(temporary.c_str(), crlf ? "wt" : "wb");
  if (handle == kNoHandle) {
    report_failure(path);
    return;
  }
  bufio_write(reinterpret_cast<const unsigned char*>(content.data()), content.size(), handle);
  // Success is judged at the close, before the rename, so a failed write leaves the earlier file
  // in place.
  if (!bufio_close(handle)) {
    fs_remove(temporary.c_str());  // BUFIO has said why
    Folder.failed = true;
    return;
  }
  if (fs_rename_over(temporary.c_str(), path.c_str()) != 0) {
    fs_remove(temporary.c_str());
    report_failure(path);
    return;
  }
  // Does nothing for a name already listed, which keeps its recorded spelling.
  Folder.entries.emplace(folded(name), name);
}

std::string note_front_matter_uid(std::string_view text) {
  constexpr std::string_view kOpen = "---\n";
  constexpr std::string_view kUid = "uid: ";
  if (text.substr(0, kOpen.size()) != kOpen) return "";
  text.remove_prefix(kOpen.size());
  // The UID counts only on the line right after the opening one: "---\nuid: A1\n" gives "A1",
  // while another key in between gives "".
  if (text.substr(0, kUid.size()) != kUid) return "";
  text.remove_prefix(kUid.size());
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return "";
  return std::string(text.substr(0, end));
}

std::string folder_note_name(const std::string& base, std::string_view uid) {
  std::string& old = Folder.old;
  // The memo's own note keeps its name while the memo's first line does.
  const auto own = Folder.notesByUid.find(std::string(uid));
  // A memo with "Plan 2.md" keeps it even when "Plan.md" has become free.
  if (own != Folder.notesByUid.end() && Folder.used.count(folded(own->second)) == 0 &&
      is_numbered_name(own->second, base)) {
    Folder.used.insert(folded(own->second));
    return own->second;
  }
  for (int number = 1;; ++number) {
    std::string name = base;
    if (number > 1) name.append(" ").append(std::to_string(number));
    name.append(kNoteExtension);
    const std::string key = folded(name);
    if (Folder.used.count(key) != 0) continue;
    const auto existing = Folder.entries.find(key);
    if (existing != Folder.entries.end()) {
      // Only a note of this memo is written over; the user's own keeps its name.
      const std::string path = fs_join_utf8(Settings.folder, existing->second);
      // A file that cannot be read counts as taken, and the next number is tried.
      if (!read_text(path, old) || note_front_matter_uid(old) != uid) continue;
      name = existing->second;
    }
    Folder.used.insert(key);
    return name;
  }
}

bool folder_failed() {
  return !Settings.folder.empty() && Folder.failed;
}
