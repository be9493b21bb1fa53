// The floor: the least that any converter of organizer data files must do. It reads the
// file in the converter's 60000-byte blocks, translates it as a text file both ways (CR LF
// becomes LF, also across blocks, and Ctrl-Z ends the data on reading; LF becomes CR LF on
// writing) and writes the result in blocks of the same size.
//
//   floor [--fast] IN OUT
//
// Byte by byte by default; --fast moves the runs between line ends with memchr and memcpy,
// which is the least any program must do to read this file and write a text of its size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 60000;  // bytes per read and per write
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr mode_t kFileMode = 0644;

unsigned char inBlock[kBlockSize];
unsigned char outBlock[kBlockSize];
std::size_t outLength = 0;
int outFd = -1;
const char* outName = "";

bool write_block() {
  std::size_t done = 0;
  while (done < outLength) {
    const ssize_t n = ::write(outFd, outBlock + done, outLength - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "floor: cannot write %s: %s\n", outName, std::strerror(errno));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  outLength = 0;
  return true;
}

bool put_byte(unsigned char b) {
  if (outLength == kBlockSize && !write_block()) return false;
  outBlock[outLength++] = b;
  return true;
}

// Writing in text mode: every line feed goes out as CR LF.
bool put_text(unsigned char b) {
  if (b == kLf && !put_byte(kCr)) return false;
  return put_byte(b);
}

// Writing `count` bytes in text mode a run at a time.
bool put_text_runs(const unsigned char* bytes, std::size_t count) {
  const unsigned char* const end = bytes + count;
  while (bytes < end) {
    if (outLength == kBlockSize && !write_block()) return false;
    const std::size_t span =
        std::min(kBlockSize - outLength, static_cast<std::size_t>(end - bytes));
    const void* lf = std::memchr(bytes, kLf, span);
    const std::size_t run =
        lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) : span;
    std::memcpy(outBlock + outLength, bytes, run);
    outLength += run;
    bytes += run;
    if (lf != nullptr) {
      if (!put_byte(kCr) || !put_byte(kLf)) return false;
      ++bytes;
    }
  }
  return true;
}

// Reading one block in text mode in place, a run at a time; returns the bytes kept.
// `pendingCr` carries a CR at the block's end to the next block.
std::size_t read_text_runs(unsigned char* bytes, std::size_t count, bool& pendingCr, bool& ended,
                           bool& failed) {
  if (pendingCr) {
    // The CR that ended the block before: a lone CR stays, a pair's LF is kept below.
    pendingCr = false;
    if (bytes[0] != kLf && !put_text(kCr)) {
      failed = true;
      return 0;
    }
  }
  if (const void* z = std::memchr(bytes, kCtrlZ, count)) {
    count = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - bytes);
    ended = true;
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
      pendingCr = true;
      break;
    }
    if (bytes[at + 1] != kLf) bytes[out++] = kCr;
    in = at + 1;
  }
  return out;
}

bool copy_fast(int inFd, const char* inName) {
  bool pendingCr = false;
  bool ended = false;
  while (!ended) {
    const ssize_t got = ::read(inFd, inBlock, kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "floor: cannot read %s: %s\n", inName, std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    bool failed = false;
    const std::size_t kept =
        read_text_runs(inBlock, static_cast<std::size_t>(got), pendingCr, ended, failed);
    if (failed || !put_text_runs(inBlock, kept)) return false;
  }
  if (pendingCr && !put_text(kCr)) return false;
  return write_block();
}

// Byte by byte, the reference round trip.
bool copy_bytes(int inFd, const char* inName) {
  // A CR at the end of one block waits for the first byte of the next.
  bool pendingCr = false;
  bool ended = false;
  while (!ended) {
    const ssize_t got = ::read(inFd, inBlock, kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "floor: cannot read %s: %s\n", inName, std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      const unsigned char b = inBlock[i];
      if (pendingCr) {
        pendingCr = false;
        if (b != kLf && !put_text(kCr)) return false;  // a lone CR stays
      }
      if (b == kCtrlZ) {
        ended = true;
        break;
      }
      if (b == kCr) {
        pendingCr = true;
        continue;
      }
      if (!put_text(b)) return false;
    }
  }
  if (pendingCr && !put_text(kCr)) return false;
  return write_block();
}

}  // namespace

int main(int argc, char** argv) {
  const bool fast = argc == 4 && std::strcmp(argv[1], "--fast") == 0;
  if (argc != 3 && !fast) {
    std::fprintf(stderr, "usage: floor [--fast] IN OUT\n");
    return 2;
  }
  const char* inName = argv[argc - 2];
  const int inFd = ::open(inName, O_RDONLY | O_CLOEXEC);
  if (inFd < 0) {
    std::fprintf(stderr, "floor: cannot open %s: %s\n", inName, std::strerror(errno));
    return 1;
  }
  outName = argv[argc - 1];
  outFd = ::open(outName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (outFd < 0) {
    std::fprintf(stderr, "floor: cannot create %s: %s\n", outName, std::strerror(errno));
    return 1;
  }
  if (!(fast ? copy_fast(inFd, inName) : copy_bytes(inFd, inName))) return 1;
  ::close(inFd);
  if (::close(outFd) != 0) {
    std::fprintf(stderr, "floor: cannot write %s: %s\n", outName, std::strerror(errno));
    return 1;
  }
  return 0;
}
