#include "bufio/BUFIO.h"

BufioHandle bufio_open(const char*, const char*) { return kNoHandle; }
BufioHandle bufio_open_memory(const unsigned char*, std::size_t) { return kNoHandle; }
BufioHandle bufio_open_sink(std::string*, long long) { return kNoHandle; }
void bufio_close(BufioHandle) {}
void bufio_closeall() {}
bool bufio_gets(LineStore& line, BufioHandle) {
  line.length = 0;
  line.bytes[0] = 0;
  return false;
}
int bufio_getc(BufioHandle) { return kBufioEnd; }
int16_t bufio_putc(int byte, BufioHandle) { return static_cast<int16_t>(byte & 0xFF); }
int bufio_puts(const unsigned char*, BufioHandle) { return 0; }
int bufio_write(const unsigned char*, std::size_t, BufioHandle) { return 0; }
BufioHandle bufio_alloc() { return kNoHandle; }
void bufio_release(BufioHandle) {}
int32_t bufio_fill(BufioHandle) { return 0; }
int bufio_had_error() { return 0; }
void bufio_clear_error() {}
