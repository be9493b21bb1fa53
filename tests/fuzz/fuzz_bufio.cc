// BUFIO's reading and writing across block boundaries. The fuzzer's pattern is put behind
// a filler that ends near a block boundary and repeated, so that CRs, LFs and Ctrl-Zs fall
// on and around the edges of the 60000-byte blocks. What is read, by whole lines and single
// bytes mixed, must be the plain translation of the input; the lines written back to a
// text file (one that may fill up part-way) must arrive as CR LF, or, with the failure
// reported, cut back to the last record end marked that fitted.
//
// Input layout:
//   [0] blocks before the boundary (value % 3)   [1] offset from it, signed, in bytes
//   [2] repeats of the pattern (1 + value % 8)   [3] bit i: read call i % 8 is a getc,
//       and written line i % 8 ends a record
//   [4] filler: bit 0 lines of 64 bytes instead of one line; bits 1-7 the fail point in
//       128ths of the text, 0 for none
//   then the pattern.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bufio/BUFIO.h"
#include "host/console.h"
#include "host/messages.h"
#include "text_mode.h"

namespace {

constexpr std::size_t kHeaderBytes = 5;
constexpr int kBoundaryChoices = 3;  // filler ends near 0, 1 or 2 blocks
constexpr int kRepeatChoices = 8;
constexpr int kCallPattern = 8;               // read calls per getc/gets pattern
constexpr int kFailSteps = 128;               // fail point resolution
constexpr std::size_t kFillerLineBytes = 64;  // line feed included

[[noreturn]] void fail(const char* what) {
  console_capture(nullptr);
  std::fprintf(stderr, "fuzz_bufio: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const long long boundary = static_cast<long long>(bytes[0] % kBoundaryChoices) * kBlockSize;
  const long long filler = std::max(0LL, boundary + static_cast<int8_t>(bytes[1]));
  const int repeats = 1 + bytes[2] % kRepeatChoices;
  const uint8_t getcCalls = bytes[3];
  const bool fillLines = (bytes[4] & 1) != 0;
  const int failStep = bytes[4] >> 1;

  std::string raw(static_cast<std::size_t>(filler), 'a');
  if (fillLines) {
    for (std::size_t i = kFillerLineBytes - 1; i < raw.size(); i += kFillerLineBytes) raw[i] = '\n';
  }
  const std::string pattern(reinterpret_cast<const char*>(bytes + kHeaderBytes),
                            size - kHeaderBytes);
  for (int i = 0; i < repeats; ++i) raw += pattern;
  // Past one block at least, so that the pattern meets a boundary somewhere.
  while (!pattern.empty() && raw.size() <= static_cast<std::size_t>(kBlockSize)) raw += pattern;

  std::string console;
  console_capture(&console);
  bufio_clear_error();

  // An allocation of the exact size, so that reading one byte past the input is a finding
  // (a string would have its NUL and spare room there).
  const std::unique_ptr<unsigned char[]> input(new unsigned char[raw.size()]);
  std::memcpy(input.get(), raw.data(), raw.size());
  const BufioHandle in = bufio_open_memory(input.get(), raw.size());
  if (in == kNoHandle) fail("no slot for reading");
  LineStore line;
  std::string delivered;
  for (int call = 0;; ++call) {
    if (getcCalls & (1u << (call % kCallPattern))) {
      const int c = bufio_getc(in);
      if (c == kBufioEnd) break;
      if (c < 0 || c > 255) fail("getc gave no byte value");
      delivered += static_cast<char>(c);
      continue;
    }
    if (!bufio_gets(line, in)) {
      if (line.length != 0 || line.bytes[0] != 0) fail("the end came with a line");
      break;
    }
    if (line.bytes.size() <= line.length || line.bytes[line.length] != 0) {
      fail("a line without its NUL");
    }
    const char* got = reinterpret_cast<const char*>(line.bytes.data());
    const void* lf = std::memchr(got, '\n', line.length);
    if (lf != nullptr && lf != got + line.length - 1) fail("a line feed inside a line");
    delivered.append(got, line.length);
  }
  // The end stays the end.
  if (bufio_getc(in) != kBufioEnd || bufio_gets(line, in)) fail("data after the end");
  bufio_close(in);

  const std::string expected = fuzz::read_translation(raw);
  if (delivered != expected) fail("what was read is not the translated input");

  // Back out through a text file, good or filling up at the fail point.
  const std::string& lines = delivered;
  const std::string stored = fuzz::write_translation(lines);
  const long long failAfter =
      failStep == 0 ? -1 : static_cast<long long>(stored.size()) * failStep / kFailSteps;
  std::string sink;
  const BufioHandle out = bufio_open_sink(&sink, failAfter);
  if (out == kNoHandle) fail("no slot for writing");
  // Lines, single bytes and long runs take different paths into the block.
  std::size_t at = 0;
  std::size_t storedAt = 0;   // the bytes the lines so far take in the file
  std::size_t wholeUpTo = 0;  // the last record end that fits before the fail point
  // A writer that marks records marks the empty start too, before it writes anything.
  const bool marked = getcCalls != 0;
  if (marked) bufio_mark(out);
  for (int piece = 0; at < lines.size(); ++piece) {
    const std::size_t lf = lines.find('\n', at);
    const std::size_t end = lf == std::string::npos ? lines.size() : lf + 1;
    const std::string part = lines.substr(at, end - at);
    switch (piece % 3) {
      case 0:
        bufio_write(reinterpret_cast<const unsigned char*>(part.data()), part.size(), out);
        break;
      case 1:
        for (char c : part) bufio_putc(static_cast<unsigned char>(c), out);
        break;
      default:
        // bufio_puts stops at a NUL, so NULs go one by one.
        for (std::size_t i = 0; i < part.size();) {
          const std::size_t nul = part.find('\0', i);
          const std::size_t stop = nul == std::string::npos ? part.size() : nul;
          bufio_puts(reinterpret_cast<const unsigned char*>(part.substr(i, stop - i).c_str()), out);
          if (nul != std::string::npos) bufio_putc(0, out);
          i = stop + (nul != std::string::npos ? 1 : 0);
        }
        break;
    }
    storedAt += fuzz::write_translation(part).size();
    if (getcCalls & (1u << (piece % kCallPattern))) {
      bufio_mark(out);
      if (failAfter < 0 || static_cast<long long>(storedAt) <= failAfter) wholeUpTo = storedAt;
    }
    at = end;
  }
  bufio_close(out);
  console_capture(nullptr);

  const bool full = failAfter >= 0 && static_cast<long long>(stored.size()) > failAfter;
  const std::size_t kept = !full    ? stored.size()
                           : marked ? wholeUpTo
                                    : static_cast<std::size_t>(failAfter);
  if (sink != stored.substr(0, kept)) fail("the text file is not the whole lines as CR LF");
  if (bufio_had_error() != (full ? 1 : 0)) fail("a write error was not reported, or a false one");
  if (full ? console.find(kMsgBufioWrite) != 0 : !console.empty()) {
    fail("the console does not tell of the write error");
  }
  return 0;
}
