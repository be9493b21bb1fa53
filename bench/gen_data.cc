// Writes a benchmark data file and the item file that lists all of its tags.
//
//   gen_data [--mb N | --bytes N] [--seed N] [--organizer-codes] [--one-line] DATA [ITEMS]
//
// Prints one line of figures: records, header lines and bytes written. --one-line makes a
// memo file of a single record whose text, memos joined by in-field line breaks, is the
// whole size: the longest line a run may meet.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datagen.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: gen_data [--mb N | --bytes N] [--seed N] [--organizer-codes] [--one-line]\n"
               "                DATA [ITEMS]\n"
               "  --mb N             about N * 1000000 bytes (default 200)\n"
               "  --bytes N          about N bytes\n"
               "  --seed N           the generator's seed (default %llu)\n"
               "  --organizer-codes  put organizer private codes in memo text (not CP932)\n"
               "  --one-line         one memo record of the whole size\n",
               static_cast<unsigned long long>(datagen::kDefaultSeed));
}

// Strict base-ten parsing: null, empty, trailing text ("12x") or a value beyond 64 bits returns
// false and leaves `value` as it was.
bool parse_number(const char* text, uint64_t& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtoull reports overflow through errno and leaves it alone on success, so an older error has
  // to be cleared first.
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // strtoull takes "-1" without an error and wraps it to the largest value, hence the test of the
  // first character.
  if (errno != 0 || *end != '\0' || text[0] == '-') return false;
  value = v;
  return true;
}

bool write_all(std::FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// fclose writes out what stdio still buffers, so a full disk may show up only here. The file is
// closed whatever the result.
bool close_file(std::FILE* file, const char* name) {
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "gen_data: cannot write %s: %s\n", name, std::strerror(errno));
    return false;
  }
  return true;
}

// The memo header and one record of about `size` bytes, memos joined by 0x1F.
std::string one_line(datagen::Generator& generator, uint64_t size) {
  constexpr std::size_t kPieceBytes = 5000;
  std::string file;
  datagen::Generator::header_line(datagen::kMemo, file);
  file += "\"D\",\"";
  // The 3 stands for the closing quote, CR and LF. With `size` 100, a file of 96 bytes gets one
  // more memo and one of 97 does not. The last memo may overshoot `size`, and a very small `size`
  // gives an empty text.
  while (file.size() + 3 < size) {
    generator.memo_text(file, kPieceBytes);
    file += '\x1F';
  }
  file += "\"\r\n";
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  datagen::Options options;
  const char* dataName = nullptr;
  const char* itemName = nullptr;
  bool oneLine = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t value = 0;
    // A number option given as the last argument fails this test and ends in the usage branch.
    if ((arg == "--mb" || arg == "--bytes" || arg == "--seed") && i + 1 < argc) {
      if (!parse_number(argv[++i], value)) {
        usage();
        return 2;
      }
      if (arg == "--mb") {
        // --mb and --bytes set the same field, so the later one on the command line wins.
        options.sizeBytes = value * datagen::kBytesPerMb;
      } else if (arg == "--bytes") {
        options.sizeBytes = value;
      } else {
        options.seed = value;
      }
    } else if (arg == "--organizer-codes") {
      options.organizerCodes = true;
    } else if (arg == "--one-line") {
      oneLine = true;
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && dataName == nullptr) {
      // Points into argv, which outlives the loop; `arg` is gone after each round.
      dataName = argv[i];
    } else if (!arg.empty() && arg[0] != '-' && itemName == nullptr) {
      itemName = argv[i];
    } else {
      usage();
      return 2;
    }
  }
  // An explicit size of 0 is refused here, before fopen can empty an existing file.
  if (dataName == nullptr || options.sizeBytes == 0) {
    usage();
    return 2;
  }

  // Binary mode, so that the CR LF line ends reach the file unchanged on every platform.
  std::FILE* data = std::fopen(dataName, "wb");
  if (data == nullptr) {
    std::fprintf(stderr, "gen_data: cannot create %s: %s\n", dataName, std::strerror(errno));
    return 1;
  }
  bool ok = true;
  datagen::Generator generator(options);
  std::size_t oneLineBytes = 0;
  if (oneLine) {
    const std::string file = one_line(generator, options.sizeBytes);
    oneLineBytes = file.size();
    ok = write_all(data, file);
  } else {
    // After a failed write the remaining chunks are still generated but skipped, so no later chunk
    // lands behind a gap.
    generator.generate([&](const std::string& chunk) { ok = ok && write_all(data, chunk); });
  }
  if (!ok) std::fprintf(stderr, "gen_data: cannot write %s: %s\n", dataName, std::strerror(errno));
  // close_file stands first so that it runs even when `ok` is already false.
  ok = close_file(data, dataName) && ok;
  if (!ok) return 1;

  if (itemName != nullptr) {
    std::FILE* items = std::fopen(itemName, "wb");
    if (items == nullptr) {
      std::fprintf(stderr, "gen_data: cannot create %s: %s\n", itemName, std::strerror(errno));
      return 1;
    }
    // The item list takes no options, so it is the same for every seed and size.
    ok = write_all(items, datagen::item_file());
    if (!close_file(items, itemName) || !ok) return 1;
  }

  // This path never calls generate(), so the figures come from the file's own length, header line
  // included.
  if (oneLine) {
    std::printf("records 1 headers 1 bytes %llu memo %llu address 0 schedule 0 todo 0\n",
                static_cast<unsigned long long>(oneLineBytes),
                static_cast<unsigned long long>(oneLineBytes));
    return 0;
  }
  const datagen::Stats& s = generator.stats();
  std::printf(
      "records %llu headers %llu bytes %llu memo %llu address %llu schedule %llu todo %llu\n",
      static_cast<unsigned long long>(s.records), static_cast<unsigned long long>(s.headers),
      static_cast<unsigned long long>(s.bytes),
      static_cast<unsigned long long>(s.bytesByKind[datagen::kMemo]),
      static_cast<unsigned long long>(s.bytesByKind[datagen::kAddress]),
      static_cast<unsigned long long>(s.bytesByKind[datagen::kSchedule]),
      static_cast<unsigned long long>(s.bytesByKind[datagen::kTodo]));
  return 0;
}
