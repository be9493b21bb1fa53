#include "driver/run.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "bufio/BUFIO.h"
#include "charset/utf8.h"
#include "driver/cmdline.h"
#include "driver/itempath.h"
#include "driver/sink.h"
#include "export/folder.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/keyboard.h"
#include "host/messages.h"
#include "host/path.h"
#include "host/signals.h"
#include "record/convert.h"
#include "record/line.h"
#include "record/settings.h"

namespace {

constexpr int kKeyEsc = 27;
// How long the keyboard goes unasked between two lines, in microseconds: asking costs a
// few system calls, and ESC must still stop the run well within 0.1 s of the key.
constexpr long long kKeyboardIntervalUs = 5000;

// The keyboard during a conversion: whether it is polled at all (not when a file that is
// read is the terminal itself), whether it was opened, and when it was last asked.
bool keyboardPolled = false;
bool keyboardOpened = false;
long long keyboardAskedAt = 0;
long long keyboardAskedAtRead = 0;
// Reading the clock costs more than laying out a short line: lines go by without it until
// this many of their bytes have (far less than the interval's work), unless a read or a
// write that may have waited came in between.
constexpr std::size_t kUnclockedBytes = 32 * 1024;
std::size_t unclockedBytes = 0;
long long clockedAtWrite = 0;

bool is_standard_stream(const std::string& name) {
  return name == kStandardStream;
}

// True when the text file name asks an export for one file per entry: a directory, or a
// name ending in a separator.
bool names_folder(const std::string& name) {
  if (name.empty() || is_standard_stream(name)) return false;
  return path_is_separator(static_cast<unsigned char>(name.back())) ||
         fs_is_directory(name.c_str()) == 1;
}

// The folder made ready (one level made where it is missing); false when it cannot be had.
bool ready_folder(const std::string& name) {
  if (fs_is_directory(name.c_str()) == 1) return true;
  std::string made = name;
  while (made.size() > 1 && path_is_separator(static_cast<unsigned char>(made.back()))) {
    made.pop_back();
  }
  return fs_make_directory(made.c_str()) == 0 || fs_is_directory(name.c_str()) == 1;
}

// The text file's BUFIO mode. UTF-8 text has the host's own line ends, JSON Lines and
// the notes LF and vCard and iCalendar CR LF (their standards) on every platform,
// Shift-JIS text CR LF.
const char* text_mode() {
  if (Settings.exportKind == kExportJson || Settings.exportKind == kExportNotes) return "wb";
  if (Settings.exportKind != kExportNone) return "wt";
  return Settings.utf8 ? file_host_text_mode() : "wt";
}

// A console that could not be written turns success into failure, never more.
int finish(int status) {
  console_flush();
  if (status == kExitOk && console_had_error()) return kExitFailure;
  return status;
}

// Every way out after a file was opened: close them all, then report the status.
int close_and_end(int status) {
  bufio_closeall();
  return finish(status);
}

// The abort's clean-up: its message, every record converted before it written, the
// terminal put back; then an abort signal ends the process by that same signal, so that a
// calling shell or make stops too, and ESC ends with status 1.
int end_aborted() {
  signals_begin_cleanup();
  console_puts(kMsgAborted);
  console_flush();  // seen even when a second signal ends a write that hangs
  bufio_closeall();
  keyboard_restore();
  console_flush();
  if (const int signo = signals_abort_requested()) signals_die(signo);
  return finish(kExitFailure);
}

// The default item file: the executable's name looked up here and along PATH, with the
// item extension in place of its own. False when the executable was not found.
// `derived` turns false when no item path could be made of the found one (no current
// directory for a relative PATH entry): the executable itself must never be read as
// the item file.
bool default_item_path(std::string& store, bool& derived) {
  if (!find_on_path(kExeName, store)) return false;
  derived = derive_item_path(store, kItemExtension, store);
  return true;
}

// "-" names standard input only as the data file; an item file called "-" is a file.
std::string item_open_name(const std::string& path, bool isDefault) {
  // The default item file opens as its directory's entry of that name, whatever its case.
  if (isDefault) return fs_caseblind_path(path);
  return is_standard_stream(path) ? "./" + path : path;
}

// The names as typed are compared before the text file is emptied; "-" is no name, and
// BUFIO compares the open descriptors of the standard streams.
bool same_named_file(const std::string& a, const std::string& b) {
  return !is_standard_stream(a) && !is_standard_stream(b) && fs_same_file(a.c_str(), b.c_str());
}

// How far into a text file the data-file guard looks for a record line, in bytes.
constexpr std::size_t kGuardBytes = 64 * 1024;

// True when `head` holds a line that begins with a record tag and its comma.
bool holds_record_line(const std::string& head) {
  for (std::size_t at = 0; at + 4 <= head.size(); ++at) {
    if ((at == 0 || head[at - 1] == '\n') && head[at] == '"' &&
        (head[at + 1] == 'D' || head[at + 1] == 'd') && head[at + 2] == '"' &&
        head[at + 3] == ',') {
      return true;
    }
    const std::size_t next = head.find('\n', at);
    if (next == std::string::npos) break;
    at = next;  // the loop's step lands on the next line's first byte
  }
  return false;
}

// A text file that the run would empty and that holds records is a data file, most
// likely named in the place of the text file: it is left as it is. Standard output is
// never emptied, and a file that cannot be read tells nothing.
bool is_data_file(const std::string& name) {
  if (is_standard_stream(name) || fs_is_standard_output(name.c_str())) return false;
  std::string head;
  return fs_read_start(name.c_str(), kGuardBytes, head) && holds_record_line(head);
}

// The conversion itself, once every file is open, and the report or the failure after it.
// Opens the text file, or makes the folder ready (Settings.folder) and leaves `text` at
// kNoHandle. kCarryOn, or the run's end.
int open_text_file(const CommandLine& line, BufioHandle& text) {
  const char* textName = line.textName.c_str();
  // A folder takes one file per entry; JSON Lines is one stream and has no such form. A
  // folder is no data file: the guard asks only a file that would be emptied.
  if (Settings.exportKind != kExportNone && names_folder(line.textName)) {
    if (Settings.exportKind == kExportJson || !ready_folder(line.textName)) {
      console_printf(kMsgTextOpen, textName);
      return close_and_end(kExitFailure);
    }
    Settings.folder = line.textName;
    return kCarryOn;
  }
  Settings.folder.clear();
  if (is_data_file(line.textName)) {
    console_printf(kMsgTextIsData, textName);
    return close_and_end(kExitFailure);
  }
  text = bufio_open(textName, text_mode());
  if (signals_abort_requested()) return end_aborted();
  if (text == kNoHandle) {
    console_printf(kMsgTextOpen, textName);
    return close_and_end(kExitFailure);
  }
  return kCarryOn;
}

int convert_and_report(BufioHandle data, BufioHandle item, BufioHandle text) {
  // The terminal's lines are data when it is read: then only signals stop the run.
  keyboardPolled = !bufio_is_keyboard(data) && !(item != kNoHandle && bufio_is_keyboard(item));
  long long count = 0;
  bool stopped = false;
  try {
    count = convert_file(run_sink(), data, item, text, poll_abort, &stopped);
  } catch (const std::bad_alloc&) {
    // A record's text outgrew the memory (an empty item tag can push a column into the
    // thousands). The records before it are written whole; the run fails, not aborts.
    console_puts(kMsgBufioMalloc);
    keyboard_restore();
    return close_and_end(kExitFailure);
  }
  if (count == kSinkRefused) {
    // The command line asked for the table already; the run refuses without it all the same.
    console_puts(kMsgNoUtf8Table);
    keyboard_restore();
    return close_and_end(kExitFailure);
  }
  if (stopped && !signals_abort_requested() && bufio_output_broken()) {
    // The reader of the text has gone: BUFIO has said so, and nothing can be written.
    keyboard_restore();
    return close_and_end(kExitFailure);
  }
  if (stopped) return end_aborted();

  // The last block is written as a clean-up: a signal during it ends the run by it.
  // The files are closed first, so that a write error of the last block comes before it.
  signals_begin_cleanup();
  bufio_closeall();
  if (const long long replaced = utf8_replaced(); replaced > 0) {
    console_printf(kMsgReplaced, replaced);
  }
  console_printf(kMsgReport, count);
  keyboard_restore();
  console_flush();
  if (const int signo = signals_abort_requested()) signals_die(signo);
  return finish(bufio_had_error() || folder_failed() ? kExitFailure : kExitOk);
}

}  // namespace

int run_lumarin(int argc, const char* const* argv) {
  console_guard_standard_streams();
  // Before anything is written: a closed pipe or a size limit met by the usage screen or a
  // refusal is a write error like any later one, not a signal. An open that waits (a FIFO)
  // must yield to Ctrl-C, and a Ctrl-C must never leave the terminal in no-echo mode.
  signals_install();
  // Chosen once for the whole run, refusals of the command line included: when the text
  // file is standard output, no message may land in the text.
  const std::string textArgument = text_file_argument(argc, argv);
  console_use_error_stream(is_standard_stream(textArgument) ||
                           (!textArgument.empty() && fs_is_standard_output(textArgument.c_str())));
  CommandLine line;
  int status = read_command_line(argc, argv, line);
  if (status != kCarryOn) return finish(status);

  keyboardPolled = false;
  keyboardOpened = false;
  unclockedBytes = 0;

  BufioHandle data = bufio_open(line.dataName.c_str(), "rt");
  if (signals_abort_requested()) return end_aborted();
  if (data == kNoHandle) {
    console_printf(kMsgDataOpen, line.dataName.c_str());
    return close_and_end(kExitFailure);
  }

  // The item file is found and opened before the text file is made or emptied: a
  // mistyped item file name must cost no text file.
  std::string itemPath = line.itemPath;
  const bool itemDefault = line.itemGiven && itemPath.empty();
  BufioHandle item = kNoHandle;
  std::string itemName;
  if (line.itemGiven) {
    bool derived = true;
    if (itemDefault && !default_item_path(itemPath, derived)) {
      console_printf(kMsgExeNotFound, kExeWord);
      return close_and_end(kExitFailure);
    }
    itemName = item_open_name(itemPath, itemDefault);
    if (derived) item = bufio_open(itemName.c_str(), "rt");
    if (signals_abort_requested()) return end_aborted();
    if (item == kNoHandle) {
      console_printf(kMsgItemOpen, itemPath.c_str());
      return close_and_end(kExitFailure);
    }
  }

  // Opening the text file empties it: it must be neither of the inputs (BUFIO refuses
  // that too, under any name), nor a data file given in its place.
  const char* textName = line.textName.c_str();
  if (same_named_file(line.textName, line.dataName) ||
      (line.itemGiven && same_named_file(line.textName, itemName)) ||
      (!is_standard_stream(line.textName) && bufio_reads_file(textName))) {
    console_printf(kMsgTextOpen, textName);
    return close_and_end(kExitFailure);
  }
  BufioHandle text = kNoHandle;
  status = open_text_file(line, text);
  if (status != kCarryOn) return status;

  return convert_and_report(data, item, text);
}

PollVerdict poll_abort() {
  // Tested at every line, whatever the keyboard's pace.
  if (signals_abort_requested() != 0 || bufio_output_broken() != 0) return kPollStop;
  if (!keyboardPolled) return kPollGoOn;
  // A line from a fresh read may come after a wait for data: ESC pressed during the wait
  // acts as it comes, whatever the interval. Reads come at most once per block.
  const long long reads = bufio_reads();
  const long long writes = bufio_writes();
  if (keyboardOpened && reads == keyboardAskedAtRead && writes == clockedAtWrite) {
    unclockedBytes += LineBuffer.length;
    if (unclockedBytes < kUnclockedBytes) return kPollGoOn;
  }
  unclockedBytes = 0;
  clockedAtWrite = writes;
  const long long now = clock_monotonic_us();
  if (!keyboardOpened) {
    // Not before the first line: a program before this one in a pipe may still be asking
    // for a password on the terminal.
    keyboardOpened = true;
    keyboard_open();
  } else if (now - keyboardAskedAt < kKeyboardIntervalUs && reads == keyboardAskedAtRead) {
    return kPollGoOn;
  }
  keyboardAskedAt = now;
  keyboardAskedAtRead = reads;
  while (keyboard_hit()) {
    const int key = keyboard_read();
    if (key == kKeyEsc) return kPollStop;
    if (key < 0) break;  // nothing could be read after all
  }
  return kPollGoOn;
}
