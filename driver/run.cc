#include "driver/run.h"

#include <cstdlib>
#include <new>
#include <string>

#include "bufio/BUFIO.h"
#include "convert/convert.h"
#include "driver/cmdline.h"
#include "driver/itempath.h"
#include "driver/settings.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/keyboard.h"
#include "host/messages.h"
#include "host/signals.h"

namespace {

constexpr int kKeyEsc = 27;

// Every way out after a file was opened: close them all, then report the status.
int close_and_end(int status) {
  bufio_closeall();
  console_flush();
  return status;
}

[[noreturn]] void abort_run() {
  console_puts(kMsgAborted);
  bufio_closeall();
  keyboard_restore();
  console_flush();
  std::exit(kExitFailure);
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

}  // namespace

int run_lumarin(int argc, const char* const* argv) {
  CommandLine line;
  int status = read_command_line(argc, argv, line);
  if (status != kCarryOn) {
    console_flush();
    return status;
  }

  BufioHandle data = bufio_open(line.dataName.c_str(), "rt");
  if (data == kNoHandle) {
    console_printf(kMsgDataOpen, line.dataName.c_str());
    return close_and_end(kExitFailure);
  }

  // The item path is worked out before the text file is opened, so that the text file
  // can be refused when it is the item file; its messages still come in their place.
  std::string itemPath = line.itemPath;
  bool exeFound = true;
  bool derived = true;
  if (line.itemGiven && itemPath.empty()) exeFound = default_item_path(itemPath, derived);

  // Opening the text file empties it: it must be neither of the inputs.
  const char* textName = line.textName.c_str();
  if (fs_same_file(textName, line.dataName.c_str()) ||
      (line.itemGiven && exeFound && fs_same_file(textName, itemPath.c_str()))) {
    console_printf(kMsgTextOpen, textName);
    return close_and_end(kExitFailure);
  }
  // JSON Lines ends its lines with LF alone, on every platform.
  BufioHandle text = bufio_open(textName, Settings.exportKind == kExportJson ? "wb" : "wt");
  if (text == kNoHandle) {
    console_printf(kMsgTextOpen, textName);
    return close_and_end(kExitFailure);
  }

  BufioHandle item = kNoHandle;
  if (line.itemGiven) {
    if (!exeFound) {
      console_printf(kMsgExeNotFound, kExeWord);
      return close_and_end(kExitFailure);
    }
    if (derived) item = bufio_open(itemPath.c_str(), "rt");
    if (item == kNoHandle) {
      console_printf(kMsgItemOpen, itemPath.c_str());
      return close_and_end(kExitFailure);
    }
  }

  // Handlers first: a Ctrl-C must never leave the terminal in no-echo mode.
  signals_install();
  keyboard_open();
  long long count = 0;
  try {
    count = convert_file(data, item, text);
  } catch (const std::bad_alloc&) {
    // A record's text outgrew the memory (an empty item tag can push a column into the
    // thousands). The records before it are written whole; the run fails, not aborts.
    console_puts(kMsgBufioMalloc);
    keyboard_restore();
    return close_and_end(kExitFailure);
  }
  console_printf(kMsgReport, count);
  bufio_closeall();
  keyboard_restore();
  console_flush();
  return bufio_had_error() ? kExitFailure : kExitOk;
}

void poll_abort() {
  while (keyboard_hit()) {
    int key = keyboard_read();
    if (key == kKeyEsc) abort_run();
    if (key < 0) break;  // nothing could be read after all
  }
  if (signals_abort_requested()) abort_run();
}
