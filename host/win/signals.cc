#include "host/signals.h"

#include <windows.h>

#include "host/keyboard.h"

namespace {

// How long the event thread keeps cancelling the main thread's reads, at most, until
// the main thread has seen the abort.
constexpr int kCancelTries = 200;
constexpr DWORD kCancelPauseMs = 10;
// Closing the console window gives the process about five seconds; the clean-up must
// end inside them.
constexpr DWORD kCloseWaitMs = 4500;
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

volatile LONG abortRequested = 0;
volatile LONG abortSeen = 0;
volatile LONG installed = 0;
volatile LONG cleaningUp = 0;
HANDLE mainThread = nullptr;

// Ctrl-C, Ctrl-Break and the console's close button act like ESC: noted here, acted on
// by the main thread between two lines. A read that waits (a quiet pipe) is cancelled,
// so that the abort comes at once. A second event while the first is still pending ends
// the process at once.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (InterlockedExchange(&abortRequested, 1) != 0) {
    keyboard_restore();
    // The status a process killed by Ctrl-C has here, so that a caller sees it.
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    return TRUE;
  }
  // A read may begin just after a cancel that found none: cancel until it is seen.
  for (int i = 0; i < kCancelTries && !abortSeen; ++i) {
    if (mainThread != nullptr) CancelSynchronousIo(mainThread);
    Sleep(kCancelPauseMs);
  }
  // After the close event the process ends when the handler returns: the main thread
  // writes the records and exits first.
  if (event == CTRL_CLOSE_EVENT) Sleep(kCloseWaitMs);
  return TRUE;
}

}  // namespace

void signals_install() {
  if (InterlockedExchange(&installed, 1) != 0) return;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

int signals_abort_requested() {
  if (!abortRequested) return 0;
  InterlockedExchange(&abortSeen, 1);
  return 1;
}

void signals_begin_cleanup() {
  InterlockedExchange(&cleaningUp, 1);
}

int signals_cleaning_up() {
  return cleaningUp ? 1 : 0;
}

// The console events have no default action to take again: the abort ends with status 1,
// as ESC does.
void signals_die(int) {
  keyboard_restore();
  ExitProcess(1);
}
