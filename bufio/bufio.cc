#include "bufio/BUFIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/console.h"
#include "host/messages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool BufioWriteRuns = true;

namespace {

constexpr int16_t kModeRead = 1;
constexpr int16_t kModeWrite = 2;

// A read buffer holds one block plus the CR carried over from the block before it.
constexpr std::size_t kBufferBytes = static_cast<std::size_t>(kBlockSize) + 1;
constexpr mode_t kCreateMode = 0666;  // the umask applies

constexpr unsigned char kLf = '\n';
constexpr unsigned char kCr = '\r';
constexpr unsigned char kCtrlZ = 0x1A;

enum Backing : uint8_t { kBackingFile, kBackingMemory, kBackingSink };

// The slot tables, indexed by handle. A slot is in use exactly while buffer[] is not null.
int32_t pending[kMaxSlots];         // write: bytes in the buffer not yet written
int16_t mode[kMaxSlots];            // kModeRead or kModeWrite
int file[kMaxSlots];                // descriptor of a file slot, else -1
unsigned char* current[kMaxSlots];  // read: next byte to deliver; write: where the next goes
unsigned char* buffer[kMaxSlots];   // kBufferBytes, or null for a free slot
int32_t remaining[kMaxSlots];       // read: translated bytes not yet delivered

// What lies beneath each slot, and the text-mode state of its read side.
Backing backing[kMaxSlots];
const unsigned char* memoryNext[kMaxSlots];  // memory slots: next raw byte
const unsigned char* memoryEnd[kMaxSlots];
std::string* sink[kMaxSlots];        // sink slots: where the blocks go
long long sinkFailAfter[kMaxSlots];  // sink slots: bytes it takes before it is "full"; -1: any
bool heldCr[kMaxSlots];              // the last raw byte read was a CR whose fate is open
bool dataEnded[kMaxSlots];           // Ctrl-Z or a read error: read no further
dev_t readDevice[kMaxSlots];         // file read slots: identity of the file
ino_t readInode[kMaxSlots];

int hadError = 0;

bool slot_in_use(BufioHandle handle) {
  return handle >= 0 && handle < kMaxSlots && buffer[handle] != nullptr;
}

// Up to kBlockSize raw bytes into `into`; 0 at the end, -1 after a read error.
long read_raw(BufioHandle handle, unsigned char* into) {
  if (backing[handle] == kBackingMemory) {
    const std::size_t left = static_cast<std::size_t>(memoryEnd[handle] - memoryNext[handle]);
    const std::size_t count = std::min(left, static_cast<std::size_t>(kBlockSize));
    if (count > 0) std::memcpy(into, memoryNext[handle], count);
    memoryNext[handle] += count;
    return static_cast<long>(count);
  }
  for (;;) {
    const ssize_t got = read(file[handle], into, static_cast<std::size_t>(kBlockSize));
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    console_puts(kMsgBufioRead);
    hadError = 1;
    return -1;
  }
}

// Text-mode translation of `count` raw bytes in place; returns the bytes that remain.
// A CR in the last byte is held back, since only the next block can tell whether it
// starts a CR LF pair.
int32_t translate(BufioHandle handle, unsigned char* bytes, std::size_t count) {
  // The data ends at a Ctrl-Z; what lies before it is moved down over each CR of a
  // CR LF pair, a run at a time.
  if (const void* z = std::memchr(bytes, kCtrlZ, count)) {
    count = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - bytes);
    dataEnded[handle] = true;
  }
  std::size_t out = 0;
  std::size_t in = 0;
  while (in < count) {
    const void* cr = std::memchr(bytes + in, kCr, count - in);
    const std::size_t at =
        cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - bytes) : count;
    if (out != in) std::memmove(bytes + out, bytes + in, at - in);
    out += at - in;
    if (at == count) break;
    if (at + 1 == count) {
      // Only the next block can tell whether this CR starts a pair; after a Ctrl-Z
      // nothing follows, so it stays.
      if (dataEnded[handle]) {
        bytes[out++] = kCr;
      } else {
        heldCr[handle] = true;
      }
      break;
    }
    if (bytes[at + 1] != kLf) bytes[out++] = kCr;  // a lone CR stays
    in = at + 1;                                   // a pair's LF is kept by the next run
  }
  return static_cast<int32_t>(out);
}

// Writes `count` bytes of the slot's buffer to its file or sink. False on failure.
bool write_raw(BufioHandle handle, const unsigned char* bytes, std::size_t count) {
  if (backing[handle] == kBackingSink) {
    std::string& out = *sink[handle];
    const long long limit = sinkFailAfter[handle];
    if (limit >= 0 && static_cast<long long>(out.size() + count) > limit) {
      // Like a disk that fills up: what fits goes out, the write comes up short.
      const long long room = std::max(0LL, limit - static_cast<long long>(out.size()));
      out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(room));
      return false;
    }
    out.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  while (count > 0) {
    const ssize_t put = write(file[handle], bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

// Sends the pending bytes on their way and starts the buffer afresh, whatever the outcome:
// a block that failed is lost, and the slot keeps taking bytes.
bool flush_block(BufioHandle handle) {
  const std::size_t count = static_cast<std::size_t>(pending[handle]);
  current[handle] = buffer[handle];
  pending[handle] = 0;
  if (write_raw(handle, buffer[handle], count)) return true;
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

// Copies bytes into the write block, each line feed as CR LF, 16 at a time while the
// block has room for a whole step, so that no block fills up inside the copy. Returns how
// many of the `length` bytes it took; the caller writes the rest.
std::size_t copy_translated(BufioHandle handle, const unsigned char* bytes, std::size_t length) {
#if defined(__SSE2__)
  constexpr std::size_t kStep = 16;
  // A step writes at most 17 bytes: 15 and a CR LF. The block must stay short of full.
  constexpr std::size_t kStepRoom = kStep + 2;
  unsigned char* out = current[handle];
  const unsigned char* const outLimit = buffer[handle] + kBlockSize - kStepRoom;
  if (length < kStep) return 0;
  const unsigned char* in = bytes;
  const unsigned char* const inLast = bytes + (length - kStep);  // the last step's start
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  while (in <= inLast && out <= outLimit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if (mask == 0) {
      in += kStep;
      out += kStep;
      continue;
    }
    // Up to the first line feed; the bytes after it are copied again by the next step.
    const std::size_t k = static_cast<std::size_t>(__builtin_ctz(mask));
    out[k] = kCr;
    out[k + 1] = kLf;
    in += k + 1;
    out += k + 2;
  }
  pending[handle] += static_cast<int32_t>(out - current[handle]);
  current[handle] = out;
  return static_cast<std::size_t>(in - bytes);
#else
  (void)handle;
  (void)bytes;
  (void)length;
  return 0;
#endif
}

void reset_slot(BufioHandle handle) {
  pending[handle] = 0;
  mode[handle] = 0;
  file[handle] = -1;
  current[handle] = buffer[handle];
  remaining[handle] = 0;
  backing[handle] = kBackingFile;
  memoryNext[handle] = nullptr;
  memoryEnd[handle] = nullptr;
  sink[handle] = nullptr;
  sinkFailAfter[handle] = -1;
  heldCr[handle] = false;
  dataEnded[handle] = false;
  readDevice[handle] = 0;
  readInode[handle] = 0;
}

bool is_open_for_reading(const struct stat& info) {
  for (BufioHandle h = 0; h < kMaxSlots; ++h) {
    if (buffer[h] != nullptr && mode[h] == kModeRead && backing[h] == kBackingFile &&
        readDevice[h] == info.st_dev && readInode[h] == info.st_ino) {
      return true;
    }
  }
  return false;
}

// The descriptor for a "wt" open, emptied, or -1. The file is truncated only once it
// is known not to be one of the inputs, under whatever name it was given.
int open_for_writing(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, kCreateMode);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || is_open_for_reading(info) ||
      (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int open_for_reading(const char* name, struct stat& info) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool is_read_mode(const char* m) {
  return std::strcmp(m, "rt") == 0 || std::strcmp(m, "r") == 0;
}
bool is_write_mode(const char* m) {
  return std::strcmp(m, "wt") == 0 || std::strcmp(m, "w") == 0;
}

}  // namespace

BufioHandle bufio_alloc() {
  for (BufioHandle h = 0; h < kMaxSlots; ++h) {
    if (buffer[h] != nullptr) continue;
    buffer[h] = static_cast<unsigned char*>(std::malloc(kBufferBytes));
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
}

BufioHandle bufio_open(const char* name, const char* mode_string) {
  const BufioHandle handle = bufio_alloc();
  if (handle == kNoHandle) return kNoHandle;
  if (name != nullptr && mode_string != nullptr && is_read_mode(mode_string)) {
    struct stat info;
    file[handle] = open_for_reading(name, info);
    if (file[handle] >= 0) {
      readDevice[handle] = info.st_dev;
      readInode[handle] = info.st_ino;
      mode[handle] = kModeRead;
      bufio_fill(handle);
      return handle;
    }
  } else if (name != nullptr && mode_string != nullptr && is_write_mode(mode_string)) {
    file[handle] = open_for_writing(name);
    if (file[handle] >= 0) {
      mode[handle] = kModeWrite;
      return handle;
    }
  }
  bufio_release(handle);
  return kNoHandle;
}

BufioHandle bufio_open_memory(const unsigned char* bytes, std::size_t length) {
  const BufioHandle handle = bufio_alloc();
  if (handle == kNoHandle) return kNoHandle;
  backing[handle] = kBackingMemory;
  memoryNext[handle] = bytes;
  memoryEnd[handle] = bytes == nullptr ? bytes : bytes + length;
  mode[handle] = kModeRead;
  bufio_fill(handle);
  return handle;
}

BufioHandle bufio_open_sink(std::string* out, long long fail_after) {
  if (out == nullptr) return kNoHandle;
  const BufioHandle handle = bufio_alloc();
  if (handle == kNoHandle) return kNoHandle;
  backing[handle] = kBackingSink;
  sink[handle] = out;
  sinkFailAfter[handle] = fail_after < 0 ? -1 : fail_after;
  mode[handle] = kModeWrite;
  return handle;
}

void bufio_close(BufioHandle handle) {
  if (!slot_in_use(handle)) return;
  bool failed = false;
  if (mode[handle] == kModeWrite && pending[handle] > 0) {
    failed = !flush_block(handle);  // reports its own failure
  }
  if (backing[handle] == kBackingFile && file[handle] >= 0) {
    // A failing close can mean data that never reached the disk. EINTR is not retried:
    // the descriptor is gone either way.
    if (close(file[handle]) != 0 && errno != EINTR && mode[handle] == kModeWrite && !failed) {
      console_puts(kMsgBufioWrite);
      hadError = 1;
    }
    file[handle] = -1;
  }
  bufio_release(handle);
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
  int32_t obtained = 0;
  // Loops only when a block held nothing but a CR whose partner is still to come.
  while (obtained == 0 && !dataEnded[handle]) {
    std::size_t carried = 0;
    if (heldCr[handle]) {
      block[0] = kCr;
      carried = 1;
      heldCr[handle] = false;
    }
    const long got = read_raw(handle, block + carried);
    if (got <= 0) {
      if (got < 0) dataEnded[handle] = true;
      obtained = static_cast<int32_t>(carried);  // a CR at the very end stays a CR
      break;
    }
    obtained = translate(handle, block, carried + static_cast<std::size_t>(got));
  }
  remaining[handle] = obtained;
  return obtained;
}

int bufio_getc(BufioHandle handle) {
  if (remaining[handle] <= 0 && bufio_fill(handle) <= 0) return kBufioEnd;
  --remaining[handle];
  return *current[handle]++;
}

bool bufio_gets(LineStore& line, BufioHandle handle) {
  std::vector<unsigned char>& store = line.bytes;
  std::size_t length = 0;
  bool sawNewline = false;
  while (!sawNewline) {
    if (remaining[handle] <= 0 && bufio_fill(handle) <= 0) break;
    const std::size_t available = static_cast<std::size_t>(remaining[handle]);
    const unsigned char* const from = current[handle];
    const void* const newline = std::memchr(from, kLf, available);
    std::size_t run = available;
    if (newline != nullptr) {
      run = static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - from) + 1;
      sawNewline = true;
    }
    // The vector's capacity grows geometrically by itself; growing the size only as far
    // as the line goes leaves the slack untouched, so a long line costs its own size.
    const std::size_t needed = length + run + 1;
    if (store.size() < needed) store.resize(needed);
    std::memcpy(store.data() + length, from, run);
    length += run;
    current[handle] += run;
    remaining[handle] -= static_cast<int32_t>(run);
  }
  if (store.empty()) store.resize(1);
  store[length] = 0;
  line.length = length;
  return length > 0;
}

int16_t bufio_putc(int byte, BufioHandle handle) {
  const unsigned char value = static_cast<unsigned char>(byte);
  const bool written = value == kLf ? store_newline(handle) : store_byte(handle, value);
  return written ? static_cast<int16_t>(value) : static_cast<int16_t>(-1);
}

int bufio_write(const unsigned char* bytes, std::size_t length, BufioHandle handle) {
  const unsigned char* next = bytes;
  const unsigned char* const end = bytes + length;
  while (next < end) {
    if (BufioWriteRuns) {
      next += copy_translated(handle, next, static_cast<std::size_t>(end - next));
      if (next == end) break;
    }
    // Copy the run up to the next line feed, or up to the end of the block.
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
    bool written = true;
    if (newline != nullptr) {
      written = store_newline(handle);
      ++next;
    } else if (pending[handle] == kBlockSize) {
      written = flush_block(handle);
    }
    if (!written) return next < end ? -1 : 0;
  }
  return 0;
}

int bufio_puts(const unsigned char* text, BufioHandle handle) {
  return bufio_write(text, std::strlen(reinterpret_cast<const char*>(text)), handle);
}

int bufio_had_error() {
  return hadError;
}
void bufio_clear_error() {
  hadError = 0;
}
