// Slot management and refill: BUFIO's own steps, declared here for BUFIO and its tests
// only; everything else goes through bufio/BUFIO.h.
#pragma once

#include <cstdint>

#include "bufio/BUFIO.h"

// The lowest free slot with its buffer, reset; -1 (and "bufio:malloc error\n") when none.
BufioHandle bufio_alloc();
// Frees a slot's buffer; -1 or a free slot is ignored.
void bufio_release(BufioHandle handle);
// Reads the slot's next block, as far as a Ctrl-Z, untranslated (a CR LF pair is joined
// as its bytes are delivered); returns the bytes it holds, 0 at the end.
int32_t bufio_fill(BufioHandle handle);
// True (the default where the processor has 32-byte vectors): the runs of bufio_write and
// bufio_gets take 32 bytes at a time. False: 16, for tests to try that form too.
extern bool BufioWideRuns;
