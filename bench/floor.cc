// The floor: the least that any converter of organizer data files must do. It reads the
// file in the converter's 60000-byte blocks, translates it as a text file both ways byte
// by byte (CR LF becomes LF and Ctrl-Z ends the data on reading; LF becomes CR LF on
// writing) and writes the result in blocks of the same size.
//
//   floor IN OUT
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor IN OUT\n");
    return 2;
  }
  const int inFd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (inFd < 0) {
    std::fprintf(stderr, "floor: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  outName = argv[2];
  outFd = ::open(outName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (outFd < 0) {
    std::fprintf(stderr, "floor: cannot create %s: %s\n", outName, std::strerror(errno));
    return 1;
  }

  // A CR at the end of one block waits for the first byte of the next.
  bool pendingCr = false;
  bool ended = false;
  while (!ended) {
    const ssize_t got = ::read(inFd, inBlock, kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "floor: cannot read %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    if (got == 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      const unsigned char b = inBlock[i];
      if (pendingCr) {
        pendingCr = false;
        if (b != kLf && !put_text(kCr)) return 1;  // a lone CR stays
      }
      if (b == kCtrlZ) {
        ended = true;
        break;
      }
      if (b == kCr) {
        pendingCr = true;
        continue;
      }
      if (!put_text(b)) return 1;
    }
  }
  if (pendingCr && !put_text(kCr)) return 1;
  if (!write_block()) return 1;
  ::close(inFd);
  if (::close(outFd) != 0) {
    std::fprintf(stderr, "floor: cannot write %s: %s\n", outName, std::strerror(errno));
    return 1;
  }
  return 0;
}
