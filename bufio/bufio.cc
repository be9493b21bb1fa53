#include "bufio/BUFIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bufio/bufio_internal.h"
#include "host/console.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/messages.h"
#include "host/simd.h"

bool BufioWriteRuns = true;
bool BufioReadRuns = true;

namespace {

constexpr int16_t kModeRead = 1;
constexpr int16_t kModeWrite = 2;

// A buffer holds one block, and room behind it for the vector loads and stores of the runs
// (up to two 32-byte windows), which may reach past the bytes they deliver.
constexpr std::size_t kBufferBytes = static_cast<std::size_t>(kBlockSize) + 64;

constexpr unsigned char kLf = '\n';
constexpr unsigned char kCr = '\r';
constexpr unsigned char kCtrlZ = 0x1A;

// Writes up to this long go a byte at a time.
constexpr std::size_t kShortWrite = 4;

enum Backing : uint8_t { kBackingFile, kBackingMemory, kBackingSink };

// read_raw's result when an abort signal cut the wait short.
constexpr long kReadInterrupted = -2;

// The slot tables, indexed by handle. A slot is in use exactly while buffer[] is not null.
int32_t pending[kMaxSlots];         // write: bytes in the buffer not yet written
int16_t mode[kMaxSlots];            // kModeRead or kModeWrite
HostFile file[kMaxSlots];           // the open file of a file slot, else kNoFile
unsigned char* current[kMaxSlots];  // read: next byte to deliver; write: where the next goes
unsigned char* buffer[kMaxSlots];   // kBufferBytes, or null for a free slot
int32_t remaining[kMaxSlots];       // read: bytes of the block not yet delivered

// BUFIO's own state of each slot, beside the tables above: what lies beneath it (a file,
// bytes in memory, a string for tests), the text-mode state of its read side, and how its
// writes have gone. Indexed by handle like them.
struct SlotState {
  Backing backing[kMaxSlots];
  const unsigned char* memoryNext[kMaxSlots];  // memory slots: next raw byte
  const unsigned char* memoryEnd[kMaxSlots];
  std::string* sink[kMaxSlots];        // sink slots: where the blocks go
  long long sinkFailAfter[kMaxSlots];  // sink slots: bytes it takes before it is "full"; -1: any
  bool lfAsIs[kMaxSlots];              // write slots opened "wb": a line feed goes out as it is
  bool dataEnded[kMaxSlots];           // Ctrl-Z or a read error: read no further
  bool interrupted[kMaxSlots];         // read: an abort signal cut a wait for data short
  bool writeFailed[kMaxSlots];         // write: a block failed; nothing more goes to the file
  std::string held[kMaxSlots];         // write: bytes an abort kept from the file, in order
  FileFacts facts[kMaxSlots];          // file slots: which file it is, and what kind
  // Write slots, in bytes since the open as they go to the file: what the file has taken,
  // where it began (-1: a pipe or terminal, never cut back), whether records are marked
  // at all, the record ends not yet known to be in the file, the last one that is, and
  // what ends the file after a cut.
  long long written[kMaxSlots];
  bool marking[kMaxSlots];
  long long start[kMaxSlots];
  std::vector<long long> marks[kMaxSlots];  // the first markCount of them; room for more
  std::size_t markCount[kMaxSlots];
  long long safeMark[kMaxSlots];
  long long priorMark[kMaxSlots];  // the record end before safeMark
  const char* closing[kMaxSlots];
  long long closingFrom[kMaxSlots];
};
SlotState Slot;

int hadError = 0;
int outputBroken = 0;      // a write found that its reader has gone
long long fileReads = 0;   // reads from files that can wait, all slots together
long long fileWrites = 0;  // writes to files that can wait, all slots together

bool slot_in_use(BufioHandle handle) {
  return handle >= 0 && handle < kMaxSlots && buffer[handle] != nullptr;
}

// Up to kBlockSize raw bytes into `into`; 0 at the end, -1 after a read error.
long read_raw(BufioHandle handle, unsigned char* into) {
  if (Slot.backing[handle] == kBackingMemory) {
    const std::size_t left =
        static_cast<std::size_t>(Slot.memoryEnd[handle] - Slot.memoryNext[handle]);
    const std::size_t count = std::min(left, static_cast<std::size_t>(kBlockSize));
    if (count > 0) std::memcpy(into, Slot.memoryNext[handle], count);
    Slot.memoryNext[handle] += count;
    return static_cast<long>(count);
  }
  const long got = file_read(file[handle], into, static_cast<std::size_t>(kBlockSize),
                             Slot.facts[handle].regular);
  if (!Slot.facts[handle].regular) ++fileReads;
  if (got == kFileInterrupted) return kReadInterrupted;
  if (got < 0) {
    console_puts(kMsgBufioRead);
    hadError = 1;
  }
  return got;
}

// Writes `count` bytes to the slot's file or sink. When an abort signal cuts a wait short,
// `bytes` and `count` are left on what is still to be written.
FileWriteResult write_raw(BufioHandle handle, const unsigned char*& bytes, std::size_t& count) {
  if (Slot.backing[handle] == kBackingSink) {
    std::string& out = *Slot.sink[handle];
    const long long limit = Slot.sinkFailAfter[handle];
    if (limit >= 0 && static_cast<long long>(out.size() + count) > limit) {
      // Like a disk that fills up: what fits goes out, the write comes up short.
      const long long room = std::max(0LL, limit - static_cast<long long>(out.size()));
      out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(room));
      bytes += room;
      count -= static_cast<std::size_t>(room);
      return kFileWriteFailed;
    }
    out.append(reinterpret_cast<const char*>(bytes), count);
    bytes += count;
    count = 0;
    return kFileWritten;
  }
  if (!Slot.facts[handle].regular) ++fileWrites;
  return file_write(file[handle], bytes, count, Slot.facts[handle].regular);
}

// Where the slot's next byte goes, counted like Slot.written.
long long stored_bytes(BufioHandle handle) {
  return Slot.written[handle] + static_cast<long long>(Slot.held[handle].size()) + pending[handle];
}

// Record ends that the file now holds no longer need keeping.
void settle_marks(BufioHandle handle) {
  long long* const marks = Slot.marks[handle].data();
  const std::size_t count = Slot.markCount[handle];
  std::size_t settled = 0;
  while (settled < count && marks[settled] <= Slot.written[handle]) ++settled;
  if (settled == 0) return;
  Slot.priorMark[handle] = settled > 1 ? marks[settled - 2] : Slot.safeMark[handle];
  Slot.safeMark[handle] = marks[settled - 1];
  std::copy(marks + settled, marks + count, marks);
  Slot.markCount[handle] = count - settled;
}

[[gnu::noinline]] void grow_marks(std::vector<long long>& marks) {
  marks.resize(2 * marks.size() + 64);
}

bool cut_to(BufioHandle handle, long long size) {
  Slot.written[handle] = size;
  if (Slot.backing[handle] == kBackingSink) {
    Slot.sink[handle]->resize(static_cast<std::size_t>(Slot.start[handle] + size));
    return true;
  }
  return file_cut(file[handle], Slot.start[handle] + size);
}

// Cuts the file back to `whole` and writes the closing text there when the file has
// begun what it closes. False when the closing did not fit.
bool close_at(BufioHandle handle, long long whole) {
  if (!cut_to(handle, whole)) return true;  // nothing more can be done
  if (Slot.closing[handle] == nullptr || whole < Slot.closingFrom[handle]) return true;
  std::string ending;
  for (const char* c = Slot.closing[handle]; *c != '\0'; ++c) {
    if (*c == '\n' && !Slot.lfAsIs[handle]) ending.push_back(static_cast<char>(kCr));
    ending.push_back(*c);
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(ending.data());
  std::size_t count = ending.size();
  if (write_raw(handle, bytes, count) == kFileWritten) return true;
  cut_to(handle, whole);
  return false;
}

// After a failed write: a file on disk keeps only whole records, and gets the one text
// that closes it (an iCalendar's end) when it has begun what that text closes. When the
// closing does not fit behind the last record (a size limit), the record before it goes
// too: a record is longer than the closing.
void cut_back(BufioHandle handle) {
  if (Slot.start[handle] < 0 || !Slot.marking[handle]) return;
  settle_marks(handle);
  if (!close_at(handle, Slot.safeMark[handle])) close_at(handle, Slot.priorMark[handle]);
}

// Sends the pending bytes on their way and starts the buffer afresh, whatever the outcome.
// After the first failed block nothing more is written to the file (a later block would
// leave a gap in it), and the failure is shown once. Bytes that an abort kept back wait
// in Slot.held[] for the clean-up, so that the records converted before it stay whole.
bool flush_block(BufioHandle handle) {
  const std::size_t count = static_cast<std::size_t>(pending[handle]);
  current[handle] = buffer[handle];
  pending[handle] = 0;
  if (Slot.writeFailed[handle]) return false;
  std::string& kept = Slot.held[handle];
  const unsigned char* from = buffer[handle];
  std::size_t left = count;
  if (!kept.empty()) {
    kept.append(reinterpret_cast<const char*>(from), count);
    from = reinterpret_cast<const unsigned char*>(kept.data());
    left = kept.size();
  }
  const std::size_t offered = left;
  const FileWriteResult result = write_raw(handle, from, left);
  Slot.written[handle] += static_cast<long long>(offered - left);
  if (result == kFileWriteInterrupted) {
    if (kept.empty()) {
      kept.assign(reinterpret_cast<const char*>(from), left);
    } else {
      kept.erase(0, kept.size() - left);
    }
    return true;
  }
  kept.clear();
  if (result == kFileWritten) {
    settle_marks(handle);
    return true;
  }
  if (result == kFileWriteBroken) outputBroken = 1;
  Slot.writeFailed[handle] = true;
  cut_back(handle);
  console_puts(kMsgBufioWrite);
  hadError = 1;
  return false;
}

// Stores one byte already translated; writes the block when it is full.
inline bool store_byte(BufioHandle handle, unsigned char byte) {
  *current[handle]++ = byte;
  if (++pending[handle] < kBlockSize) return true;
  return flush_block(handle);
}

// A line feed goes to disk as CR LF; each of the two counts towards the block.
inline bool store_newline(BufioHandle handle) {
  const bool crWritten = store_byte(handle, kCr);
  const bool lfWritten = store_byte(handle, kLf);
  return crWritten && lfWritten;
}

// Writes bytes one by one, each line feed as CR LF, the block written whenever it fills.
[[gnu::noinline]] int store_bytes(const unsigned char* bytes, std::size_t length,
                                  BufioHandle handle) {
  for (std::size_t i = 0; i < length; ++i) {
    const bool written = bytes[i] == kLf ? store_newline(handle) : store_byte(handle, bytes[i]);
    if (!written) return i + 1 < length ? -1 : 0;
  }
  return 0;
}

// bufio_write for a few bytes (a record separator, say), where a run costs more than it
// saves.
int write_bytes(const unsigned char* bytes, std::size_t length, BufioHandle handle) {
  if (pending[handle] + 2 * static_cast<int32_t>(length) >= kBlockSize) {
    return store_bytes(bytes, length, handle);
  }
  // The block does not fill up, even if every byte is a line feed.
  unsigned char* out = current[handle];
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == kLf) *out++ = kCr;
    *out++ = bytes[i];
  }
  pending[handle] += static_cast<int32_t>(out - current[handle]);
  current[handle] = out;
  return 0;
}

// bufio_write for a "wb" slot, and bufio_write_stored: block after block, nothing
// translated. Out of line, so that the text-mode loop compiles as tight as without it.
[[gnu::noinline]] int write_as_is(const unsigned char* bytes, std::size_t length,
                                  BufioHandle handle) {
  while (length > 0) {
    const std::size_t room = static_cast<std::size_t>(kBlockSize - pending[handle]);
    const std::size_t run = std::min(room, length);
    std::memcpy(current[handle], bytes, run);
    current[handle] += run;
    pending[handle] += static_cast<int32_t>(run);
    bytes += run;
    length -= run;
    if (pending[handle] == kBlockSize && !flush_block(handle)) return length > 0 ? -1 : 0;
  }
  return 0;
}

#if LUMARIN_SSE2
// The write runs store a window of bytes and then, for each line feed in it, the window's
// bytes from that line feed on once more, one byte further, with a CR in the gap: a few
// instructions a window and a line feed, none a byte. They are read again from the input
// where it has a window's width to spare behind the window, else from the block, where
// the window went (slower: the store is still on its way). A store reaches up to a
// window's width past the bytes delivered, into the block's slack.

struct NarrowVector {
  static constexpr std::size_t kWidth = 16;
  // Stores kWidth bytes; returns where the line feeds among them are, one bit each.
  static uint32_t copy(const unsigned char* from, unsigned char* to) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kLf)))));
  }
};

#if LUMARIN_SSE2_WIDE
struct WideVector {
  static constexpr std::size_t kWidth = 32;
  __attribute__((target("avx2,bmi"))) static uint32_t copy(const unsigned char* from,
                                                           unsigned char* to) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kLf)))));
  }
};
#endif

// One window of kWidth bytes from `in` to `out`, its line feeds as CR LF, the bytes after
// each read again from the input. Reads 2 * kWidth - 1 bytes. Returns the next `out`.
template <class V>
[[gnu::always_inline]] inline unsigned char* window_from_input(const unsigned char* in,
                                                               unsigned char* out) {
  uint32_t lineFeeds = V::copy(in, out);
  if (lineFeeds == 0) return out + V::kWidth;
  // Lines are mostly longer than a window: one line feed, without the loop.
  if ((lineFeeds & (lineFeeds - 1)) == 0) {
    const std::size_t k = static_cast<std::size_t>(__builtin_ctz(lineFeeds));
    V::copy(in + k, out + k + 1);
    out[k] = kCr;
    return out + V::kWidth + 1;
  }
  for (; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
    const std::size_t k = static_cast<std::size_t>(__builtin_ctz(lineFeeds));
    V::copy(in + k, out + k + 1);
    out[k] = kCr;
    ++out;
  }
  return out + V::kWidth;
}

// The same for the `count` (up to kWidth) bytes at `in`, reading nothing past them.
template <class V>
[[gnu::always_inline]] inline unsigned char* window_in_place(const unsigned char* in,
                                                             unsigned char* out,
                                                             std::size_t count) {
  uint32_t lineFeeds = 0;
  if (count == V::kWidth) {
    lineFeeds = V::copy(in, out);
  } else {
    std::memcpy(out, in, count);
    lineFeeds = V::copy(out, out) & ((1u << count) - 1);
  }
  for (; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
    const std::size_t k = static_cast<std::size_t>(__builtin_ctz(lineFeeds));
    V::copy(out + k, out + k + 1);
    out[k] = kCr;
    ++out;
  }
  return out + count;
}

// Copies bytes into the write block, each line feed as CR LF, a window at a time while the
// block has room for what two windows may deliver, so that no block fills up inside the
// copy. Returns how many of the `length` bytes it took; the caller writes the rest.
template <class V>
[[gnu::always_inline]] inline std::size_t copy_windows(BufioHandle handle,
                                                       const unsigned char* bytes,
                                                       std::size_t length) {
  constexpr std::size_t kWidth = V::kWidth;
  unsigned char* out = current[handle];
  unsigned char* const outLimit = buffer[handle] + kBlockSize - 4 * kWidth;
  const unsigned char* in = bytes;
  const unsigned char* const end = bytes + length;
  for (;;) {
    // As many windows as the input and the block both have room for, at most.
    const std::size_t left = static_cast<std::size_t>(end - in);
    const std::size_t byInput = left < 2 * kWidth ? 0 : (left - 2 * kWidth) / kWidth + 1;
    const std::size_t room = out < outLimit ? static_cast<std::size_t>(outLimit - out) : 0;
    std::size_t windows = std::min(byInput, room / (2 * kWidth));
    if (windows == 0) break;
    for (; windows > 0; --windows, in += kWidth) out = window_from_input<V>(in, out);
  }
  if (out < outLimit && static_cast<std::size_t>(end - in) < 2 * kWidth) {
    while (in < end) {
      const std::size_t count = std::min(static_cast<std::size_t>(end - in), kWidth);
      out = window_in_place<V>(in, out, count);
      in += count;
    }
  }
  pending[handle] += static_cast<int32_t>(out - current[handle]);
  current[handle] = out;
  return static_cast<std::size_t>(in - bytes);
}

#endif

// One step of a line at a time: the run up to the next line feed and the line feed as
// CR LF, or the run up to the end of the block. False when a block could not be written.
[[gnu::noinline]] bool write_line(const unsigned char*& next, const unsigned char* end,
                                  BufioHandle handle) {
  const std::size_t room = static_cast<std::size_t>(kBlockSize - pending[handle]);
  const std::size_t span = std::min(room, static_cast<std::size_t>(end - next));
  const void* const newline = std::memchr(next, kLf, span);
  const std::size_t run =
      newline == nullptr
          ? span
          : static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - next);
  std::memcpy(current[handle], next, run);
  current[handle] += run;
  pending[handle] += static_cast<int32_t>(run);
  next += run;
  if (newline != nullptr) {
    ++next;
    return store_newline(handle);
  }
  return pending[handle] < kBlockSize || flush_block(handle);
}

// bufio_write in text mode a line at a time.
[[gnu::noinline]] int write_lines(const unsigned char* bytes, std::size_t length,
                                  BufioHandle handle) {
  const unsigned char* next = bytes;
  const unsigned char* const end = bytes + length;
  while (next < end) {
    if (!write_line(next, end, handle)) return next < end ? -1 : 0;
  }
  return 0;
}

#if LUMARIN_SSE2
// bufio_write in text mode by runs, a line at a time where a block ends.
template <class V>
[[gnu::always_inline]] inline int write_runs(const unsigned char* bytes, std::size_t length,
                                             BufioHandle handle) {
  const unsigned char* next = bytes;
  const unsigned char* const end = bytes + length;
  for (;;) {
    next += copy_windows<V>(handle, next, static_cast<std::size_t>(end - next));
    if (next == end) return 0;
    if (!write_line(next, end, handle)) return next < end ? -1 : 0;
    if (next == end) return 0;
  }
}

[[gnu::noinline]] int write_runs_narrow(const unsigned char* bytes, std::size_t length,
                                        BufioHandle handle) {
  return write_runs<NarrowVector>(bytes, length, handle);
}

#if LUMARIN_SSE2_WIDE
[[gnu::noinline]] __attribute__((target("avx2,bmi"))) int write_runs_wide(
    const unsigned char* bytes, std::size_t length, BufioHandle handle) {
  return write_runs<WideVector>(bytes, length, handle);
}
#endif
#endif

const bool kHasWideVectors = simd_has_wide_vectors();

// bufio_write in text mode, by the widest runs the processor has.
int write_translated(const unsigned char* bytes, std::size_t length, BufioHandle handle) {
#if LUMARIN_SSE2_WIDE
  if (BufioWideRuns) return write_runs_wide(bytes, length, handle);
#endif
#if LUMARIN_SSE2
  return write_runs_narrow(bytes, length, handle);
#else
  return write_lines(bytes, length, handle);
#endif
}

void reset_slot(BufioHandle handle) {
  pending[handle] = 0;
  mode[handle] = 0;
  file[handle] = kNoFile;
  current[handle] = buffer[handle];
  remaining[handle] = 0;
  Slot.backing[handle] = kBackingFile;
  Slot.memoryNext[handle] = nullptr;
  Slot.memoryEnd[handle] = nullptr;
  Slot.sink[handle] = nullptr;
  Slot.sinkFailAfter[handle] = -1;
  Slot.lfAsIs[handle] = false;
  Slot.dataEnded[handle] = false;
  Slot.interrupted[handle] = false;
  Slot.writeFailed[handle] = false;
  Slot.held[handle].clear();
  Slot.facts[handle] = FileFacts();
  Slot.written[handle] = 0;
  Slot.start[handle] = -1;
  Slot.marking[handle] = false;
  Slot.markCount[handle] = 0;
  Slot.safeMark[handle] = 0;
  Slot.priorMark[handle] = 0;
  Slot.closing[handle] = nullptr;
  Slot.closingFrom[handle] = 0;
}

bool is_open_for_reading(const FileIdentity& identity, bool regularOnly = false) {
  for (BufioHandle h = 0; h < kMaxSlots; ++h) {
    if (buffer[h] != nullptr && mode[h] == kModeRead && Slot.backing[h] == kBackingFile &&
        (!regularOnly || Slot.facts[h].regular) &&
        file_same_identity(Slot.facts[h].identity, identity)) {
      return true;
    }
  }
  return false;
}

// The file for a "wt" open, emptied, or kNoFile. The file is emptied only once it is
// known not to be one of the inputs, under whatever name it was given (a terminal may be
// both); standard output is never emptied.
HostFile open_for_writing(const char* name, FileFacts& found) {
  const HostFile opened = file_open_write(name, found);
  if (opened == kNoFile) return kNoFile;
  if ((is_open_for_reading(found.identity) && !found.terminal) ||
      (!found.standard && !file_truncate(opened))) {
    file_close(opened);
    return kNoFile;
  }
  return opened;
}

bool is_read_mode(const char* m) {
  return std::strcmp(m, "rt") == 0 || std::strcmp(m, "r") == 0;
}
bool is_write_mode(const char* m) {
  return std::strcmp(m, "wt") == 0 || std::strcmp(m, "w") == 0 || std::strcmp(m, "wb") == 0;
}

}  // namespace

bool BufioWideRuns = kHasWideVectors;

BufioHandle bufio_alloc() {
  for (BufioHandle h = 0; h < kMaxSlots; ++h) {
    if (buffer[h] != nullptr) continue;
    // Zeroed, so that the write runs' reads past the bytes delivered find defined bytes.
    buffer[h] = static_cast<unsigned char*>(std::calloc(1, kBufferBytes));
    if (buffer[h] == nullptr) break;
    reset_slot(h);
    return h;
  }
  console_puts(kMsgBufioMalloc);
  return kNoHandle;
}

void bufio_release(BufioHandle handle) {
  if (!slot_in_use(handle)) return;
  std::free(buffer[handle]);
  buffer[handle] = nullptr;
  std::string().swap(Slot.held[handle]);
  std::vector<long long>().swap(Slot.marks[handle]);
}

BufioHandle bufio_open(const char* name, const char* mode_string) {
  const BufioHandle handle = bufio_alloc();
  if (handle == kNoHandle) return kNoHandle;
  if (name != nullptr && mode_string != nullptr && is_read_mode(mode_string)) {
    file[handle] = file_open_read(name, Slot.facts[handle]);
    if (file[handle] != kNoFile) {
      mode[handle] = kModeRead;
      bufio_fill(handle);
      return handle;
    }
  } else if (name != nullptr && mode_string != nullptr && is_write_mode(mode_string)) {
    file[handle] = open_for_writing(name, Slot.facts[handle]);
    if (file[handle] != kNoFile) {
      mode[handle] = kModeWrite;
      Slot.lfAsIs[handle] = std::strcmp(mode_string, "wb") == 0;
      Slot.start[handle] = file_write_offset(file[handle]);
      return handle;
    }
  }
  bufio_release(handle);
  return kNoHandle;
}

BufioHandle bufio_open_memory(const unsigned char* bytes, std::size_t length) {
  const BufioHandle handle = bufio_alloc();
  if (handle == kNoHandle) return kNoHandle;
  Slot.backing[handle] = kBackingMemory;
  Slot.memoryNext[handle] = bytes;
  Slot.memoryEnd[handle] = bytes == nullptr ? bytes : bytes + length;
  mode[handle] = kModeRead;
  bufio_fill(handle);
  return handle;
}

BufioHandle bufio_open_sink(std::string* out, long long fail_after, bool lineFeedsAsIs) {
  if (out == nullptr) return kNoHandle;
  const BufioHandle handle = bufio_alloc();
  if (handle == kNoHandle) return kNoHandle;
  Slot.backing[handle] = kBackingSink;
  Slot.sink[handle] = out;
  Slot.sinkFailAfter[handle] = fail_after < 0 ? -1 : fail_after;
  Slot.lfAsIs[handle] = lineFeedsAsIs;
  Slot.start[handle] = static_cast<long long>(out->size());
  mode[handle] = kModeWrite;
  return handle;
}

bool bufio_close(BufioHandle handle) {
  if (!slot_in_use(handle)) return true;
  bool failed = false;
  if (mode[handle] == kModeWrite && (pending[handle] > 0 || !Slot.held[handle].empty())) {
    failed = !flush_block(handle);  // reports its own failure
  }
  if (Slot.backing[handle] == kBackingFile && file[handle] != kNoFile) {
    // A failing close can mean data that never reached the disk.
    if (!file_close(file[handle]) && mode[handle] == kModeWrite && !failed &&
        !Slot.writeFailed[handle]) {
      console_puts(kMsgBufioWrite);
      hadError = 1;
      failed = true;
    }
    file[handle] = kNoFile;
  }
  const bool written = mode[handle] != kModeWrite || (!failed && !Slot.writeFailed[handle]);
  bufio_release(handle);
  return written;
}

void bufio_closeall() {
  for (BufioHandle h = 0; h < kMaxSlots; ++h) {
    if (buffer[h] != nullptr) bufio_close(h);
  }
}

int32_t bufio_fill(BufioHandle handle) {
  unsigned char* const block = buffer[handle];
  current[handle] = block;
  remaining[handle] = 0;
  if (Slot.dataEnded[handle]) return 0;
  const long got = read_raw(handle, block);
  if (got == kReadInterrupted) {
    Slot.interrupted[handle] = true;
    return 0;
  }
  if (got <= 0) {
    if (got < 0) Slot.dataEnded[handle] = true;
    return 0;
  }
  std::size_t count = static_cast<std::size_t>(got);
  if (const void* z = std::memchr(block, kCtrlZ, count)) {
    count = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - block);
    Slot.dataEnded[handle] = true;
  }
  remaining[handle] = static_cast<int32_t>(count);
  return remaining[handle];
}

int bufio_getc(BufioHandle handle) {
  if (remaining[handle] <= 0 && bufio_fill(handle) <= 0) return kBufioEnd;
  --remaining[handle];
  const unsigned char byte = *current[handle]++;
  if (byte != kCr) return byte;
  // A CR is one of a pair when a LF follows, maybe in the next block; at the end of the
  // data it stays.
  if (remaining[handle] <= 0 && bufio_fill(handle) <= 0) return kCr;
  if (*current[handle] != kLf) return kCr;
  --remaining[handle];
  ++current[handle];
  return kLf;
}

void bufio_mark(BufioHandle handle) {
  if (!slot_in_use(handle) || mode[handle] != kModeWrite) return;
  Slot.marking[handle] = true;
  // A pipe or a terminal is never cut back, and after a failure nothing more goes out.
  if (Slot.start[handle] < 0 || Slot.writeFailed[handle]) return;
  const long long at = stored_bytes(handle);
  std::vector<long long>& marks = Slot.marks[handle];
  const std::size_t count = Slot.markCount[handle];
  if (at == (count == 0 ? Slot.safeMark[handle] : marks[count - 1])) return;
  // Grown out of line, so that a mark pays no more than a store.
  if (count == marks.size()) grow_marks(marks);
  marks[count] = at;
  Slot.markCount[handle] = count + 1;
}

void bufio_set_closing(BufioHandle handle, const char* text) {
  if (text == nullptr || !slot_in_use(handle) || mode[handle] != kModeWrite ||
      Slot.closing[handle] != nullptr) {
    return;
  }
  Slot.closing[handle] = text;
  Slot.closingFrom[handle] = stored_bytes(handle);
}

namespace {

// bufio_gets for every case: a line across blocks, a store to grow, the end of the data.
[[gnu::noinline]] bool gets_across_blocks(LineStore& line, BufioHandle handle) {
  std::vector<unsigned char>& store = line.bytes;
  std::size_t length = 0;
  if (!BufioReadRuns) {
    for (int c = bufio_getc(handle); c != kBufioEnd; c = bufio_getc(handle)) {
      if (store.size() < length + 2) store.resize(length + 2);
      store[length++] = static_cast<unsigned char>(c);
      if (c == kLf) break;
    }
  }
  while (BufioReadRuns) {
    if (remaining[handle] <= 0 && bufio_fill(handle) <= 0) break;
    const std::size_t available = static_cast<std::size_t>(remaining[handle]);
    const unsigned char* const from = current[handle];
    const void* const newline = std::memchr(from, kLf, available);
    const std::size_t run =
        newline == nullptr
            ? available
            : static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - from) + 1;
    // The vector's capacity grows geometrically by itself; growing the size only as far
    // as the line goes leaves the slack untouched, so a long line costs its own size.
    const std::size_t needed = length + run + 1;
    if (store.size() < needed) store.resize(needed);
    std::memcpy(store.data() + length, from, run);
    length += run;
    current[handle] += run;
    remaining[handle] -= static_cast<int32_t>(run);
    if (newline == nullptr) continue;
    // The block holds the bytes as they came, so the CR of a CR LF pair arrives here, from
    // this block or the one before. Only the line's one LF can end a pair.
    if (length >= 2 && store[length - 2] == kCr) store[--length - 1] = kLf;
    break;
  }
  if (store.empty()) store.resize(1);
  // A line cut short by an abort is no line.
  if (Slot.interrupted[handle]) length = 0;
  store[length] = 0;
  line.length = length;
  return length > 0;
}

#if !LUMARIN_SSE2
struct PlainScan {};  // no vectors: memchr and memcpy
#endif

#if LUMARIN_SSE2
// The length of the line at `from`, its line feed included, when the line ends within
// `available` bytes and `room` bytes of `to`, where it is copied two windows at a time; 0
// otherwise. Reads and writes up to two windows past the line: the block's slack and the
// store's room beyond `room` hold them.
template <class V>
[[gnu::always_inline]] inline std::size_t copy_line(const unsigned char* from,
                                                    std::size_t available, unsigned char* to,
                                                    std::size_t room) {
  const std::size_t limit = std::min(available, room);
  for (std::size_t at = 0; at < limit; at += 2 * V::kWidth) {
    // Two windows a step: one test for both.
    const uint64_t first = V::copy(from + at, to + at);
    const uint64_t lineFeeds = first | uint64_t{V::copy(from + at + V::kWidth, to + at + V::kWidth)}
                                           << V::kWidth;
    if (lineFeeds != 0) {
      const std::size_t end = at + static_cast<std::size_t>(__builtin_ctzll(lineFeeds)) + 1;
      return end <= available ? end : 0;
    }
  }
  return 0;
}
#endif

// bufio_gets for a line that ends in the block it starts in and fits the store as it is,
// as nearly every line does: found and copied in one pass where the store has two
// windows' room to spare, else by memchr and memcpy.
template <class V>
[[gnu::always_inline]] inline bool gets_in_block(LineStore& line, BufioHandle handle) {
  const unsigned char* const from = current[handle];
  const std::size_t available = static_cast<std::size_t>(remaining[handle]);
  unsigned char* const store = line.bytes.data();
  const std::size_t size = line.bytes.size();
  std::size_t length = 0;
#if LUMARIN_SSE2
  if (size > 2 * V::kWidth + 1) {
    length = copy_line<V>(from, available, store, size - 1 - 2 * V::kWidth);
  }
#endif
  if (length == 0) {
    const void* const newline = std::memchr(from, kLf, available);
    if (newline != nullptr) {
      length = static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - from) + 1;
    }
    if (length == 0 || length >= size) return gets_across_blocks(line, handle);
    std::memcpy(store, from, length);
  }
  current[handle] += length;
  remaining[handle] -= static_cast<int32_t>(length);
  if (length >= 2 && store[length - 2] == kCr) store[--length - 1] = kLf;
  store[length] = 0;
  line.length = length;
  return true;
}

#if LUMARIN_SSE2_WIDE
[[gnu::noinline]] __attribute__((target("avx2,bmi"))) bool gets_wide(LineStore& line,
                                                                     BufioHandle handle) {
  return gets_in_block<WideVector>(line, handle);
}
#endif

[[gnu::noinline]] bool gets_narrow(LineStore& line, BufioHandle handle) {
#if LUMARIN_SSE2
  return gets_in_block<NarrowVector>(line, handle);
#else
  return gets_in_block<PlainScan>(line, handle);
#endif
}

}  // namespace

bool bufio_gets(LineStore& line, BufioHandle handle) {
  if (!BufioReadRuns || remaining[handle] <= 0 || Slot.interrupted[handle]) {
    return gets_across_blocks(line, handle);
  }
#if LUMARIN_SSE2_WIDE
  if (BufioWideRuns) return gets_wide(line, handle);
#endif
  return gets_narrow(line, handle);
}

int16_t bufio_putc(int byte, BufioHandle handle) {
  const unsigned char value = static_cast<unsigned char>(byte);
  const bool written =
      value == kLf && !Slot.lfAsIs[handle] ? store_newline(handle) : store_byte(handle, value);
  return written ? static_cast<int16_t>(value) : static_cast<int16_t>(-1);
}

int bufio_write(const unsigned char* bytes, std::size_t length, BufioHandle handle) {
  if (Slot.lfAsIs[handle]) return write_as_is(bytes, length, handle);
  if (!BufioWriteRuns) return write_lines(bytes, length, handle);
  if (length <= kShortWrite) return write_bytes(bytes, length, handle);
  return write_translated(bytes, length, handle);
}

int bufio_write_stored(const unsigned char* bytes, std::size_t length, BufioHandle handle) {
  return write_as_is(bytes, length, handle);
}

int bufio_puts(const unsigned char* text, BufioHandle handle) {
  return bufio_write(text, std::strlen(reinterpret_cast<const char*>(text)), handle);
}

int bufio_had_error() {
  return hadError;
}
void bufio_clear_error() {
  hadError = 0;
  outputBroken = 0;
}

void bufio_reset() {
  bufio_closeall();
  bufio_clear_error();
  BufioWriteRuns = true;
  BufioReadRuns = true;
  BufioWideRuns = kHasWideVectors;
}

long long bufio_reads() {
  return fileReads;
}

long long bufio_writes() {
  return fileWrites;
}

bool bufio_interrupted(BufioHandle handle) {
  return slot_in_use(handle) && Slot.interrupted[handle];
}

int bufio_output_broken() {
  return outputBroken;
}

bool bufio_reads_file(const char* name) {
  return is_open_for_reading(fs_identity(name), true);
}

bool bufio_same_file(BufioHandle a, BufioHandle b) {
  return slot_in_use(a) && slot_in_use(b) && Slot.backing[a] == kBackingFile &&
         Slot.backing[b] == kBackingFile &&
         file_same_identity(Slot.facts[a].identity, Slot.facts[b].identity);
}

bool bufio_is_keyboard(BufioHandle handle) {
  return slot_in_use(handle) && Slot.backing[handle] == kBackingFile && Slot.facts[handle].keyboard;
}
