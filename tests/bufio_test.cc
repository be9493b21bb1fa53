#include "bufio/BUFIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bufio/bufio_internal.h"
#include "fuzz/text_mode.h"
#include "host/console.h"
#include "host/messages.h"
#include "testutil.h"

namespace {

constexpr std::size_t kBlock = static_cast<std::size_t>(kBlockSize);

class BufioTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    console_capture(&console);
  }

  // Every line of an open read slot, until bufio_gets reports the end.
  static std::vector<std::string> read_lines(BufioHandle handle) {
    std::vector<std::string> lines;
    LineStore line;
    while (bufio_gets(line, handle)) {
      EXPECT_EQ(0, line.bytes[line.length]) << "no NUL after line " << lines.size();
      lines.emplace_back(reinterpret_cast<const char*>(line.bytes.data()), line.length);
    }
    EXPECT_EQ(0u, line.length);
    EXPECT_EQ(0, line.bytes[0]);
    return lines;
  }

  // Every byte of an open read slot, until bufio_getc reports the end.
  static std::string read_bytes(BufioHandle handle) {
    std::string out;
    for (int c = bufio_getc(handle); c != kBufioEnd; c = bufio_getc(handle)) {
      EXPECT_GE(c, 0);
      EXPECT_LE(c, 255);
      out += static_cast<char>(c);
    }
    return out;
  }

  static std::string join(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l;
    return all;
  }

  // The lines of `raw`, read once through a memory slot and once through a file slot;
  // both must agree, and bufio_getc must deliver the same bytes.
  std::vector<std::string> lines_of(const std::string& raw) {
    const auto* data = reinterpret_cast<const unsigned char*>(raw.data());
    BufioHandle memory = bufio_open_memory(data, raw.size());
    EXPECT_EQ(0, memory);
    std::vector<std::string> fromMemory = read_lines(memory);
    bufio_close(memory);

    dir.write("in.dat", raw);
    BufioHandle file = bufio_open(dir.file("in.dat").c_str(), "rt");
    EXPECT_EQ(0, file);
    std::vector<std::string> fromFile = read_lines(file);
    bufio_close(file);
    EXPECT_EQ(fromMemory, fromFile);

    file = bufio_open(dir.file("in.dat").c_str(), "rt");
    EXPECT_BYTES(join(fromFile), read_bytes(file));
    bufio_close(file);
    return fromFile;
  }

  // What ends up on disk after writing `text` to a "wt" file in one bufio_write.
  std::string written_file(const std::string& text) {
    BufioHandle handle = bufio_open(dir.file("out.txt").c_str(), "wt");
    EXPECT_EQ(0, handle);
    EXPECT_EQ(
        0, bufio_write(reinterpret_cast<const unsigned char*>(text.data()), text.size(), handle));
    bufio_close(handle);
    return dir.read("out.txt");
  }

  static const unsigned char* u(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.c_str());
  }

  std::string console;
  TempDir dir;
};

TEST_F(BufioTest, LinesAndTextModeReading) {
  struct Case {
    const char* what;
    std::string raw;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"LF lines", "a\nb\n", {"a\n", "b\n"}},
      {"last line without LF", "a\nb", {"a\n", "b"}},
      {"CR LF becomes LF", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"lone CR stays", "a\rb\r\n", {"a\rb\n"}},
      {"CR before CR LF", "a\r\r\n", {"a\r\n"}},
      {"CR at the very end", "a\r", {"a\r"}},
      {"LF CR is not a pair", "a\n\rb\n", {"a\n", "\rb\n"}},
      {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
      {"Ctrl-Z ends the data",
       "ab\x1A"
       "cd\n",
       {"ab"}},
      {"Ctrl-Z after a line", "a\n\x1A\n", {"a\n"}},
      {"Ctrl-Z first",
       "\x1A"
       "a\n",
       {}},
      {"CR before Ctrl-Z", "a\r\x1A\n", {"a\r"}},
      {"0xFF starts a line",
       "\xFF"
       "a\n\xFF\n",
       {"\xFF"
        "a\n",
        "\xFF\n"}},
      {"0xFF inside a line",
       "a\xFF"
       "b\n",
       {"a\xFF"
        "b\n"}},
      {"0xFF alone at the end", "a\n\xFF", {"a\n", "\xFF"}},
      {"NUL is data", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"Shift-JIS", sjis("日本語\r\n表示\r\n"), {sjis("日本語\n"), sjis("表示\n")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lines, lines_of(c.raw)) << c.what;
  }
}

TEST_F(BufioTest, GetcReportsTheEndAsMinusOneNotAsAByte) {
  const std::string raw = "\xFF\xFE";
  BufioHandle handle = bufio_open_memory(u(raw), raw.size());
  EXPECT_EQ(0xFF, bufio_getc(handle));
  EXPECT_EQ(0xFE, bufio_getc(handle));
  EXPECT_EQ(kBufioEnd, bufio_getc(handle));
  EXPECT_EQ(kBufioEnd, bufio_getc(handle));
}

TEST_F(BufioTest, GetcAndGetsShareTheStream) {
  const std::string raw = "ab\r\ncd\r\n";
  BufioHandle handle = bufio_open_memory(u(raw), raw.size());
  EXPECT_EQ('a', bufio_getc(handle));
  LineStore line;
  ASSERT_TRUE(bufio_gets(line, handle));
  EXPECT_EQ(2u, line.length);
  EXPECT_STREQ("b\n", reinterpret_cast<const char*>(line.bytes.data()));
  EXPECT_EQ('c', bufio_getc(handle));
  EXPECT_EQ('d', bufio_getc(handle));
  EXPECT_EQ('\n', bufio_getc(handle));
  EXPECT_FALSE(bufio_gets(line, handle));
}

TEST_F(BufioTest, BlockBoundaries) {
  const std::string a59999(kBlock - 1, 'a');
  const std::string a60000(kBlock, 'a');
  struct Case {
    const char* what;
    std::string raw;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR ends block 1, LF starts block 2", a59999 + "\r\nb\n", {a59999 + "\n", "b\n"}},
      {"CR ends block 1, another byte follows", a59999 + "\rx\n", {a59999 + "\rx\n"}},
      {"CR ends block 1, CR LF follows", a59999 + "\r\r\n", {a59999 + "\r\n"}},
      {"CR ends the file with block 1", a59999 + "\r", {a59999 + "\r"}},
      {"CR alone in block 2", a60000 + "\r", {a60000 + "\r"}},
      {"CR ends block 1, Ctrl-Z follows",
       a59999 + "\r\x1A"
                "zz\n",
       {a59999 + "\r"}},
      {"Ctrl-Z starts block 2",
       a60000 + "\x1A"
                "b\n",
       {a60000}},
      {"LF ends block 1", a59999 + "\nb\n", {a59999 + "\n", "b\n"}},
      {"exactly one block, LF last", a59999 + "\n", {a59999 + "\n"}},
      {"exactly one block, no LF", a60000, {a60000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lines, lines_of(c.raw)) << c.what;
  }
}

TEST_F(BufioTest, ExactlyOneBlockOfTranslatedBytesThenNothing) {
  // 60000 bytes after translation, from more than 60000 on disk.
  std::string raw;
  std::string text;
  while (text.size() + 10 <= kBlock) {
    raw += "123456789\r\n";
    text += "123456789\n";
  }
  raw += std::string(kBlock - text.size(), 'z');
  text += std::string(kBlock - text.size(), 'z');
  ASSERT_EQ(kBlock, text.size());
  EXPECT_BYTES(text, join(lines_of(raw)));

  // One block exactly: all of it, then a refill obtains nothing.
  const std::string block(kBlock, 'q');
  BufioHandle handle = bufio_open_memory(u(block), block.size());
  EXPECT_BYTES(block, read_bytes(handle));
  EXPECT_EQ(0, bufio_fill(handle));
  EXPECT_EQ(kBufioEnd, bufio_getc(handle));
}

TEST_F(BufioTest, LinesLongerThanBlocks) {
  std::string longLine;
  for (std::size_t i = 0; longLine.size() < 3 * kBlock + 123; ++i) {
    longLine += static_cast<char>('a' + i % 26);
    if (i % 1000 == 999) longLine += '\r';  // lone CRs, some of them at block ends
  }
  const std::string raw = "x\r\n" + longLine + "\r\nshort\r\n" + longLine;
  EXPECT_EQ((std::vector<std::string>{"x\n", longLine + "\n", "short\n", longLine}), lines_of(raw));

  // The store grows to the longest line and is then reused without reallocating.
  const std::string again = longLine + "\n" + "short\n" + longLine + "\n";
  BufioHandle handle = bufio_open_memory(u(again), again.size());
  LineStore line;
  ASSERT_TRUE(bufio_gets(line, handle));
  EXPECT_EQ(longLine.size() + 1, line.length);
  const unsigned char* storage = line.bytes.data();
  ASSERT_TRUE(bufio_gets(line, handle));
  EXPECT_BYTES("short\n", std::string(reinterpret_cast<const char*>(storage), line.length));
  ASSERT_TRUE(bufio_gets(line, handle));
  EXPECT_EQ(longLine.size() + 1, line.length);
  EXPECT_EQ(storage, line.bytes.data());
  EXPECT_FALSE(bufio_gets(line, handle));
}

// Lines taken a run at a time, 16 or 32 bytes at a time, must be the lines that a byte at
// a time gives, and all of them the plain translation, wherever CRs, LFs and a Ctrl-Z fall
// against the block ends, with bufio_getc between the lines or not.
TEST_F(BufioTest, ReadRunsGiveWhatBytesGive) {
  const bool wide = BufioWideRuns;
  Random next{0x2545F4914F6CDD1Dull};
  for (int round = 0; round < 48; ++round) {
    // One line end in about so many bytes: long lines in some rounds, crowded ones in others.
    const uint64_t everyNth = round % 8 == 0 ? 5 * kBlock / 4 : 1 + next() % 60;
    std::string raw(2 * kBlock + next() % kBlock, 'x');
    for (char& c : raw) {
      const uint64_t r = next();
      if (r % everyNth != 0) {
        c = static_cast<char>(r >> 8 & 0xFF);
        if (c == '\x1A' || c == '\r' || c == '\n') c = 'y';
        continue;
      }
      const char ends[] = {'\n', '\r', '\r', '\n'};  // with CR LF pairs made below
      c = ends[r >> 8 & 3];
    }
    for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
      if (raw[i] == '\r' && next() % 2 == 0) raw[i + 1] = '\n';
    }
    // Line ends on the block ends, in every arrangement over the rounds.
    const char* const aroundEnd[] = {"\r\n", "\r\r\n", "\n\r", "\r\r", "ab"};
    for (std::size_t end = kBlock; end < raw.size(); end += kBlock) {
      const char* pattern = aroundEnd[(round + end / kBlock) % 5];
      raw.replace(end - 1, std::strlen(pattern), pattern);
    }
    if (round % 4 == 1) raw[next() % raw.size()] = '\x1A';
    if (round % 12 == 3) raw[kBlock] = '\x1A';

    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::vector<std::string> expected = fuzz::split_lines(fuzz::read_translation(raw));
    // Runs, bytes, runs with bufio_getc between, 16-byte runs.
    for (int form = 0; form < 4; ++form) {
      BufioReadRuns = form != 1;
      BufioWideRuns = wide && form != 3;
      const bool getcBetween = form == 2;
      BufioHandle handle = bufio_open_memory(u(raw), raw.size());
      std::vector<std::string> lines;
      LineStore line;
      while (bufio_gets(line, handle)) {
        lines.emplace_back(reinterpret_cast<const char*>(line.bytes.data()), line.length);
        if (getcBetween && next() % 3 == 0) {
          const int c = bufio_getc(handle);
          if (c == kBufioEnd) break;
          // A line that starts with the byte getc took; a LF is a line of its own.
          lines.emplace_back(1, static_cast<char>(c));
          if (c != '\n' && bufio_gets(line, handle)) {
            lines.back().append(reinterpret_cast<const char*>(line.bytes.data()), line.length);
          }
        }
      }
      bufio_close(handle);
      BufioReadRuns = true;
      BufioWideRuns = wide;
      ASSERT_EQ(expected.size(), lines.size()) << "form " << form;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_BYTES(expected[i], lines[i]) << "form " << form << ", line " << i;
      }
    }
  }
}

TEST_F(BufioTest, EndOfFileIsReadAgainButCtrlZIsFinal) {
  dir.write("grow.dat", "a\n");
  dir.write("stop.dat", "a\n\x1A");
  BufioHandle grow = bufio_open(dir.file("grow.dat").c_str(), "rt");
  BufioHandle stop = bufio_open(dir.file("stop.dat").c_str(), "rt");
  EXPECT_EQ((std::vector<std::string>{"a\n"}), read_lines(grow));
  EXPECT_EQ((std::vector<std::string>{"a\n"}), read_lines(stop));
  for (const char* name : {"grow.dat", "stop.dat"}) {
    const int fd = open(dir.file(name).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(2, write(fd, "b\n", 2));
    close(fd);
  }
  EXPECT_EQ((std::vector<std::string>{"b\n"}), read_lines(grow));
  EXPECT_EQ(std::vector<std::string>{}, read_lines(stop));
}

TEST_F(BufioTest, PipeReadsLikeAFile) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ASSERT_EQ(6, write(fds[1], "x\r\ny\rz", 6));
  close(fds[1]);
  const std::string name = "/dev/fd/" + std::to_string(fds[0]);
  BufioHandle handle = bufio_open(name.c_str(), "rt");
  close(fds[0]);
  ASSERT_EQ(0, handle);
  EXPECT_EQ((std::vector<std::string>{"x\n", "y\rz"}), read_lines(handle));
}

TEST_F(BufioTest, WritingStoresLineFeedsAsCrLf) {
  std::string sink;
  BufioHandle handle = bufio_open_sink(&sink);
  ASSERT_EQ(0, handle);
  EXPECT_EQ('A', bufio_putc('A', handle));
  EXPECT_EQ('\n', bufio_putc('\n', handle));
  EXPECT_EQ(0xFF, bufio_putc(0xFF, handle));
  EXPECT_EQ('\r', bufio_putc('\r', handle));
  EXPECT_EQ(0, bufio_puts(u(sjis("表\n\nB")), handle));
  const std::string withNul("x\0\n", 3);
  EXPECT_EQ(0, bufio_write(u(withNul), withNul.size(), handle));
  EXPECT_EQ(0, bufio_puts(u(""), handle));
  EXPECT_BYTES("", sink);  // nothing before the block is full or the slot is closed
  bufio_close(handle);
  EXPECT_BYTES("A\r\n\xFF\r" + sjis("表\r\n\r\nB") + std::string("x\0\r\n", 4), sink);

  EXPECT_BYTES("A\r\nB", written_file("A\nB"));
  EXPECT_BYTES(crlf(sjis("日本\n\nテキスト\n")), written_file(sjis("日本\n\nテキスト\n")));
  EXPECT_BYTES("", console);
}

TEST_F(BufioTest, WriteOpenCreatesOrEmpties) {
  dir.write("out.txt", "old contents that are longer");
  EXPECT_BYTES("new", written_file("new"));
  EXPECT_BYTES("", written_file(""));
  EXPECT_TRUE(dir.exists("out.txt"));

  BufioHandle fresh = bufio_open(dir.file("fresh.txt").c_str(), "wt");
  EXPECT_EQ(0, fresh);
  EXPECT_TRUE(dir.exists("fresh.txt"));
  bufio_close(fresh);
}

// An empty file is not truncated (its times show it): on ext4 a truncation to nothing
// made closing wait until the whole new text was on the disk.
TEST_F(BufioTest, WriteOpenLeavesAnEmptyFileAlone) {
  dir.write("empty.txt", "");
  const std::string name = dir.file("empty.txt");
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, name.c_str(), past, 0));
  BufioHandle handle = bufio_open(name.c_str(), "wt");
  ASSERT_EQ(0, handle);
  bufio_close(handle);
  struct stat info;
  ASSERT_EQ(0, stat(name.c_str(), &info));
  EXPECT_EQ(1000000000, info.st_mtim.tv_sec);
  EXPECT_EQ(0, info.st_size);
}

TEST_F(BufioTest, BlockIsWrittenWhenItsLastByteArrives) {
  std::string sink;
  BufioHandle handle = bufio_open_sink(&sink);
  const std::string most(kBlock - 1, 'w');
  EXPECT_EQ(0, bufio_write(u(most), most.size(), handle));
  EXPECT_EQ(0u, sink.size());
  EXPECT_EQ('w', bufio_putc('w', handle));
  EXPECT_EQ(kBlock, sink.size());
  bufio_close(handle);
  EXPECT_EQ(kBlock, sink.size());  // closing writes nothing more

  // The CR of a line feed can complete a block; its LF then starts the next.
  sink.clear();
  handle = bufio_open_sink(&sink);
  EXPECT_EQ(0, bufio_write(u(most), most.size(), handle));
  EXPECT_EQ('\n', bufio_putc('\n', handle));
  EXPECT_BYTES(most + "\r", sink);
  bufio_close(handle);
  EXPECT_BYTES(most + "\r\n", sink);

  // The same through a file: the block is on disk before the slot is closed.
  handle = bufio_open(dir.file("block.txt").c_str(), "wt");
  EXPECT_EQ(0, bufio_write(u(most), most.size(), handle));
  EXPECT_EQ(0u, dir.read("block.txt").size());
  EXPECT_EQ(0, bufio_puts(u("w"), handle));
  EXPECT_EQ(kBlock, dir.read("block.txt").size());
  bufio_close(handle);
  EXPECT_EQ(kBlock, dir.read("block.txt").size());
  EXPECT_EQ(0, bufio_had_error());
}

TEST_F(BufioTest, PutcPutsAndWriteCutTheSameBlocks) {
  std::string text;
  for (int i = 0; text.size() < 4 * kBlock; ++i) {
    text += std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    text += i % 5 == 0 ? "\n\n" : "\n";
  }
  const std::string expected = crlf(text);
  // Blocks leave exactly when 60000 translated bytes are pending, however the bytes came.
  auto translated = [](const std::string& piece) {
    return piece.size() + static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
  };
  auto whole_blocks = [](std::size_t bytes) { return bytes / kBlock * kBlock; };

  std::string byPutc;
  BufioHandle handle = bufio_open_sink(&byPutc);
  std::size_t pendingBytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bufio_putc(static_cast<unsigned char>(text[i]), handle);
    pendingBytes += text[i] == '\n' ? 2 : 1;
    ASSERT_EQ(whole_blocks(pendingBytes), byPutc.size()) << "putc at " << i;
  }
  bufio_close(handle);
  EXPECT_BYTES(expected, byPutc);

  const std::size_t chunkSizes[] = {1, 7, 1000, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3};
  for (std::size_t chunk : chunkSizes) {
    std::string byWrite;
    std::string byPuts;
    BufioHandle w = bufio_open_sink(&byWrite);
    BufioHandle p = bufio_open_sink(&byPuts);
    std::size_t consumed = 0;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      const std::string piece = text.substr(at, chunk);
      ASSERT_EQ(0, bufio_write(u(piece), piece.size(), w));
      ASSERT_EQ(0, bufio_puts(u(piece), p));
      consumed += translated(piece);
      ASSERT_EQ(whole_blocks(consumed), byWrite.size()) << "write, chunk " << chunk << " at " << at;
      ASSERT_EQ(whole_blocks(consumed), byPuts.size()) << "puts, chunk " << chunk << " at " << at;
    }
    bufio_close(w);
    bufio_close(p);
    EXPECT_BYTES(expected, byWrite) << "chunk " << chunk;
    EXPECT_BYTES(expected, byPuts) << "chunk " << chunk;
  }
}

// Translating 16 or 32 bytes at a time must cut the same blocks as a line at a time,
// whatever the lengths of the writes, the density of line feeds and where the sink fills up.
TEST_F(BufioTest, WriteRunsGiveWhatLinesGive) {
  // Lines, then the 16-byte runs, then the 32-byte runs where the processor has them.
  const int forms = BufioWideRuns ? 3 : 2;
  Random next{0x9E3779B97F4A7C15ull};
  for (int round = 0; round < 60; ++round) {
    const uint64_t everyNth = 1 + next() % 80;  // about one line feed in so many bytes
    const long long failAfter =
        (round % 3 == 0) ? static_cast<long long>(next() % (3 * kBlock)) : -1;
    std::vector<std::string> pieces;
    for (std::size_t total = 0; total < 2 * kBlock + next() % kBlock;) {
      // Now and then a piece longer than a block, so that runs meet the block's end.
      std::string piece(next() % 40 == 0 ? next() % (kBlock + 300) : next() % 300, 'x');
      for (char& c : piece) {
        const uint64_t r = next();
        c = (r % everyNth == 0) ? '\n' : static_cast<char>(r >> 8 & 0xFF);
      }
      total += piece.size();
      pieces.push_back(std::move(piece));
    }
    std::string out[3];
    std::vector<int> results[3];
    for (int form = 0; form < forms; ++form) {
      BufioWriteRuns = form > 0;
      BufioWideRuns = form == 2;
      BufioHandle handle = bufio_open_sink(&out[form], failAfter);
      for (const std::string& piece : pieces) {
        results[form].push_back(bufio_write(u(piece), piece.size(), handle));
      }
      bufio_close(handle);
    }
    bufio_reset();
    SCOPED_TRACE(testing::Message() << "round " << round);
    if (failAfter < 0) {
      std::string all;
      for (const std::string& piece : pieces) all += piece;
      ASSERT_BYTES(fuzz::write_translation(all), out[0]);
    }
    for (int form = 1; form < forms; ++form) {
      ASSERT_BYTES(out[0], out[form]) << "form " << form;
      ASSERT_EQ(results[0], results[form]) << "form " << form;
    }
  }
}

TEST_F(BufioTest, FullDeviceReportsWriteErrors) {
  BufioHandle handle = bufio_open("/dev/full", "wt");
  ASSERT_EQ(0, handle);
  const std::string most(kBlock - 1, 'f');
  EXPECT_EQ(0, bufio_write(u(most), most.size(), handle));
  EXPECT_EQ(0, bufio_had_error());
  EXPECT_EQ(-1, bufio_putc('f', handle));
  EXPECT_BYTES(kMsgBufioWrite, console);
  EXPECT_EQ(1, bufio_had_error());

  // The slot stays open with an empty buffer, but nothing more goes to the file, and the
  // failure is not shown again.
  EXPECT_EQ('g', bufio_putc('g', handle));
  bufio_close(handle);
  EXPECT_BYTES(kMsgBufioWrite, console);
  EXPECT_EQ(1, bufio_had_error());
  bufio_clear_error();
  EXPECT_EQ(0, bufio_had_error());
}

TEST_F(BufioTest, FailingSinkStopsPutsAndKeepsTheSlot) {
  std::string sink;
  BufioHandle handle = bufio_open_sink(&sink, kBlock);
  const std::string block(kBlock, 's');
  EXPECT_EQ(0, bufio_puts(u(block), handle));  // exactly what the sink takes
  EXPECT_EQ(kBlock, sink.size());
  EXPECT_EQ(0, bufio_had_error());

  // The next block fails: puts stops there and drops the rest of its string.
  const std::string more = block + "tail";
  EXPECT_EQ(-1, bufio_puts(u(more), handle));
  EXPECT_BYTES(kMsgBufioWrite, console);
  EXPECT_EQ(1, bufio_had_error());
  bufio_close(handle);  // nothing was pending
  EXPECT_BYTES(kMsgBufioWrite, console);
  EXPECT_EQ(kBlock, sink.size());

  // A failure on the last byte of the string stopped nothing early.
  console.clear();
  std::string full;
  handle = bufio_open_sink(&full, 0);
  EXPECT_EQ(0, bufio_write(u(block), block.size(), handle));
  EXPECT_BYTES(kMsgBufioWrite, console);
  EXPECT_EQ(-1, bufio_write(u(more), more.size(), handle));
  // Once a block failed, later ones are dropped without a word, at close too.
  EXPECT_EQ(0, bufio_puts(u("x"), handle));
  bufio_close(handle);
  EXPECT_BYTES(kMsgBufioWrite, console);
  EXPECT_BYTES("", full);
}

TEST_F(BufioTest, ReadErrorIsReportedAndEndsTheData) {
  BufioHandle handle = bufio_open("/proc/self/mem", "rt");
  ASSERT_EQ(0, handle);
  EXPECT_BYTES(kMsgBufioRead, console);
  EXPECT_EQ(1, bufio_had_error());
  LineStore line;
  EXPECT_FALSE(bufio_gets(line, handle));
  EXPECT_EQ(kBufioEnd, bufio_getc(handle));
  EXPECT_BYTES(kMsgBufioRead, console);  // found once, not at every call
  bufio_close(handle);
}

TEST_F(BufioTest, OpenFailuresPrintNothingAndFreeTheSlot) {
  dir.write("sub/a.dat", "a\n");
  EXPECT_EQ(kNoHandle, bufio_open(dir.path().c_str(), "rt"));
  EXPECT_EQ(kNoHandle, bufio_open(dir.file("sub").c_str(), "wt"));
  EXPECT_EQ(kNoHandle, bufio_open(dir.file("missing.dat").c_str(), "rt"));
  EXPECT_EQ(kNoHandle, bufio_open(dir.file("nodir/out.txt").c_str(), "wt"));
  EXPECT_EQ(kNoHandle, bufio_open(dir.file("sub/a.dat").c_str(), "xt"));
  EXPECT_FALSE(dir.exists("nodir"));
  EXPECT_BYTES("", console);
  EXPECT_EQ(0, bufio_had_error());
  EXPECT_EQ(0, bufio_open(dir.file("sub/a.dat").c_str(), "rt"));
}

TEST_F(BufioTest, WriteOpenOfAnInputIsRefused) {
  const std::string data = "keep\r\nme\r\n";
  dir.write("sub/data.dat", data);
  ASSERT_EQ(0, link(dir.file("sub/data.dat").c_str(), dir.file("hard.dat").c_str()));
  BufioHandle input = bufio_open(dir.file("sub/data.dat").c_str(), "rt");
  ASSERT_EQ(0, input);

  const std::string sameFile[] = {
      dir.file("sub/data.dat"),
      dir.path() + "/./sub/./data.dat",
      dir.path() + "/sub/../sub/data.dat",
      dir.path() + "//sub//data.dat",
      dir.file("hard.dat"),
  };
  for (const std::string& name : sameFile) {
    EXPECT_EQ(kNoHandle, bufio_open(name.c_str(), "wt")) << name;
    EXPECT_BYTES(data, dir.read("sub/data.dat")) << name;
  }
  EXPECT_BYTES("", console);
  EXPECT_EQ((std::vector<std::string>{"keep\n", "me\n"}), read_lines(input));

  // Once the input is closed, the same name may be written.
  bufio_close(input);
  EXPECT_EQ(0, bufio_open(dir.file("hard.dat").c_str(), "wt"));
  bufio_closeall();
  EXPECT_BYTES("", dir.read("sub/data.dat"));
}

TEST_F(BufioTest, SlotsAreHandedOutLowestFirst) {
  const std::string raw = "r\n";
  for (BufioHandle expected = 0; expected < kMaxSlots; ++expected) {
    EXPECT_EQ(expected, bufio_open_memory(u(raw), raw.size()));
  }
  EXPECT_BYTES("", console);
  EXPECT_EQ(kNoHandle, bufio_open_memory(u(raw), raw.size()));
  EXPECT_BYTES(kMsgBufioMalloc, console);
  dir.write("a.dat", raw);
  EXPECT_EQ(kNoHandle, bufio_open(dir.file("a.dat").c_str(), "rt"));
  EXPECT_BYTES(std::string(kMsgBufioMalloc) + kMsgBufioMalloc, console);

  bufio_close(7);
  bufio_close(3);
  EXPECT_EQ(3, bufio_open(dir.file("a.dat").c_str(), "rt"));
  EXPECT_EQ(7, bufio_alloc());
  bufio_release(7);
  std::string sink;
  EXPECT_EQ(7, bufio_open_sink(&sink));
  EXPECT_EQ(0, bufio_had_error());  // running out of slots is not a read or write error
}

TEST_F(BufioTest, CloseAndReleaseIgnoreNoHandleAndFreeSlots) {
  console.clear();
  bufio_close(kNoHandle);
  bufio_release(kNoHandle);
  bufio_close(4);
  bufio_release(4);
  bufio_close(kMaxSlots);
  bufio_release(kMaxSlots);
  bufio_closeall();
  std::string sink;
  BufioHandle handle = bufio_open_sink(&sink);
  ASSERT_EQ(0, handle);
  bufio_putc('x', handle);
  bufio_close(handle);
  bufio_close(handle);  // already free
  bufio_release(handle);
  EXPECT_BYTES("x", sink);
  EXPECT_BYTES("", console);
  EXPECT_EQ(0, bufio_open_sink(&sink));
}

TEST_F(BufioTest, CloseAllWritesEverySlotFromSlotZero) {
  // Three sinks onto one string show the order in which closeall writes them out.
  std::string shared;
  EXPECT_EQ(0, bufio_open_sink(&shared));
  EXPECT_EQ(1, bufio_open_sink(&shared));
  EXPECT_EQ(2, bufio_open_sink(&shared));
  bufio_close(0);
  const std::string raw = "in\n";
  EXPECT_EQ(0, bufio_open_memory(u(raw), raw.size()));
  bufio_close(0);
  EXPECT_EQ(0, bufio_open_sink(&shared));
  bufio_puts(u("B\n"), 1);
  bufio_puts(u("C\n"), 2);
  bufio_puts(u("A\n"), 0);
  bufio_closeall();
  EXPECT_BYTES("A\r\nB\r\nC\r\n", shared);
  std::string other;
  EXPECT_EQ(0, bufio_open_sink(&other));
}

// A text file that fills up is cut back to the last record end marked that it holds, never
// below where the slot began; a closing text goes behind it once the cut keeps what it
// closes, and when it does not fit there the record before goes too. Without marks what
// went out stays.
TEST_F(BufioTest, FailedWriteCutsBackToTheLastWholeRecord) {
  const std::string record = "record line\nsecond line\n";  // 26 bytes stored
  const std::size_t stored = crlf(record).size();
  constexpr int kRecords = 6000;  // past two blocks
  const struct {
    const char* name;
    std::string before;   // what the sink held when the slot was opened
    bool marks;           // a mark before the first record and after each one
    int closingAfter;     // the closing is set after this many records; -1: none
    long long failAfter;  // bytes the sink takes, what it held before included
    std::size_t records;  // whole records expected to stay
    bool closed;          // the closing expected behind them
  } cases[] = {
      {"no marks: what went out stays", "", false, -1, 100, 0, false},
      {"inside the first block", "", true, -1, 1000, 1000 / stored, false},
      {"on the first block's end", "", true, -1, static_cast<long long>(kBlock), kBlock / stored,
       false},
      {"far in", "", true, -1, 2 * static_cast<long long>(kBlock) + 77, (2 * kBlock + 77) / stored,
       false},
      {"not below where the slot began", "old\r\n", true, -1, 5 + 20, 0, false},
      {"after what the slot began with", "old\r\n", true, -1, 5 + 1000, 1000 / stored, false},
      {"the closing fits", "", true, 1, static_cast<long long>(38 * stored + 5), 38, true},
      {"the closing does not fit behind the last record", "", true, 1,
       static_cast<long long>(38 * stored + 4), 37, true},
      {"the cut keeps nothing the closing closes", "", true, 1, 20, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console.clear();
    bufio_clear_error();
    std::string sink = c.before;
    const BufioHandle handle = bufio_open_sink(&sink, c.failAfter);
    if (c.marks) bufio_mark(handle);
    for (int i = 0; i < kRecords; ++i) {
      bufio_write(u(record), record.size(), handle);
      if (c.marks) bufio_mark(handle);
      if (i + 1 == c.closingAfter) bufio_set_closing(handle, "END\n");
    }
    bufio_close(handle);
    std::string expected;
    if (!c.marks) {
      expected = repeat(crlf(record), kRecords).substr(0, static_cast<std::size_t>(c.failAfter));
    } else {
      expected = c.before + repeat(crlf(record), c.records) + (c.closed ? "END\r\n" : "");
    }
    EXPECT_BYTES(expected, sink);
    EXPECT_BYTES(kMsgBufioWrite, console);
    EXPECT_EQ(1, bufio_had_error());
  }
}

}  // namespace

// "wb" takes the same blocks as "wt" but stores each line feed as it is.
TEST_F(BufioTest, BinaryWriteKeepsLineFeeds) {
  std::string text;
  for (int i = 0; text.size() < 2 * kBlock + 17; ++i) text += std::string(i % 50, 'x') + "\n";
  BufioHandle handle = bufio_open(dir.file("lf.txt").c_str(), "wb");
  ASSERT_EQ(0, handle);
  const std::size_t cut = kBlock - 1;
  EXPECT_EQ(0, bufio_write(u(text), cut, handle));
  EXPECT_EQ(0u, dir.read("lf.txt").size());
  EXPECT_EQ(text[cut], bufio_putc(text[cut], handle));
  EXPECT_EQ(kBlock, dir.read("lf.txt").size());  // the 60000th byte wrote the block
  EXPECT_EQ(0, bufio_puts(u(text.substr(cut + 1)), handle));
  EXPECT_EQ('\n', bufio_putc('\n', handle));
  bufio_close(handle);
  EXPECT_BYTES(text + "\n", dir.read("lf.txt"));
  EXPECT_EQ(0, bufio_had_error());

  // The same refusal as "wt": never over a file that is open for reading.
  dir.write("in.dat", "a\n");
  handle = bufio_open(dir.file("in.dat").c_str(), "rt");
  EXPECT_EQ(kNoHandle, bufio_open(dir.file("in.dat").c_str(), "wb"));
  bufio_close(handle);
  EXPECT_BYTES("a\n", dir.read("in.dat"));
}
