#include "host/keyboard.h"

#include <windows.h>

#include "host/win/win32.h"

namespace {

constexpr int kEsc = 27;
// What keyboard_read returns for a key that gives no character (an arrow, a function
// key): one keystroke that is not ESC.
constexpr int kOtherKey = 0x100;
// How the console is kept reading while the main thread blocks, in ms.
constexpr DWORD kPumpWaitMs = 50;
constexpr DWORD kPumpPauseMs = 20;

// The console input while it is polled; null when there is none. keyboard_restore may
// run on the console-event thread, so the handle is taken over atomically.
HANDLE volatile consoleIn = nullptr;
DWORD savedMode = 0;

HANDLE current() {
  return static_cast<HANDLE>(InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(&consoleIn), nullptr, nullptr));
}

bool is_key_press(const INPUT_RECORD& event) {
  return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown;
}

// Drops the events before the first key press (releases, mouse, focus, resize); true
// when a key press is then waiting.
bool key_waiting(HANDLE in) {
  // Waiting on the handle, even for no time, is what makes a console that runs on a
  // terminal (Wine's) take in the keys typed; on Windows it does no harm.
  WaitForSingleObject(in, 0);
  for (;;) {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(in, &count) || count == 0) return false;
    INPUT_RECORD event;
    DWORD got = 0;
    if (!PeekConsoleInputW(in, &event, 1, &got) || got == 0) return false;
    if (is_key_press(event)) return true;
    if (!ReadConsoleInputW(in, &event, 1, &got)) return false;
  }
}

// While the main thread blocks in a read (a quiet pipe), a console that runs on a
// terminal (Wine's) would not look at the keys, and Ctrl-C would wait for the next line.
// This thread keeps it looking; on Windows, whose console does that itself, it only
// waits. It ends with the process.
DWORD WINAPI keep_console_reading(void* copy) {
  HANDLE in = static_cast<HANDLE>(copy);
  while (current() != nullptr) {
    WaitForSingleObject(in, kPumpWaitMs);
    Sleep(kPumpPauseMs);  // keys that wait for the main thread keep the handle signalled
  }
  CloseHandle(in);
  return 0;
}

void start_pump(HANDLE in) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return;
  }
  HANDLE thread = CreateThread(nullptr, 0, keep_console_reading, copy, 0, nullptr);
  if (thread == nullptr) {
    CloseHandle(copy);
    return;
  }
  CloseHandle(thread);
}

}  // namespace

void keyboard_open() {
  if (current() != nullptr) return;
  // Typed lines are the data when the console is the data file: no key is ours then.
  if (winConsoleIsData) return;
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return;  // no console: nothing to poll
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) {
    CloseHandle(in);
    return;
  }
  savedMode = mode;
  // Keys come one by one and unseen; processed input keeps Ctrl-C a console event.
  const DWORD polled =
      (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(in, polled)) {
    CloseHandle(in);
    return;
  }
  InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&consoleIn), in);
  start_pump(in);
}

int keyboard_hit() {
  HANDLE in = current();
  return in != nullptr && key_waiting(in) ? 1 : 0;
}

int keyboard_read() {
  HANDLE in = current();
  if (in == nullptr || !key_waiting(in)) return -1;
  INPUT_RECORD event;
  DWORD got = 0;
  if (!ReadConsoleInputW(in, &event, 1, &got) || got == 0) return -1;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  if (key.wVirtualKeyCode == VK_ESCAPE) return kEsc;
  const wchar_t c = key.uChar.UnicodeChar;
  return c != 0 && c != kEsc ? static_cast<int>(c) : kOtherKey;
}

void keyboard_restore() {
  HANDLE in = static_cast<HANDLE>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&consoleIn), nullptr));
  if (in == nullptr) return;
  SetConsoleMode(in, savedMode);
  CloseHandle(in);
}
