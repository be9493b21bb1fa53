// A seeded generator of large, realistic organizer data files for the benchmarks.
//
// The file holds the four kinds of data one after another, each under its own header
// line and repeated in rounds: memos of long Japanese free text with TABs and in-field
// line breaks (most of the bytes), address, schedule and to-do records with typed fields.
// Lines end in CR LF. The text is Shift-JIS built from a fixed list of words, so the same
// seed and size always give the same bytes. Unless organizer codes are asked for, every
// byte is valid CP932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datagen {

inline constexpr uint64_t kBytesPerMb = 1000000;
inline constexpr uint64_t kDefaultSeed = 19940325;
inline constexpr uint64_t kDefaultSizeBytes = 200 * kBytesPerMb;

enum Kind { kMemo, kAddress, kSchedule, kTodo, kKindCount };

struct Options {
  uint64_t seed = kDefaultSeed;
  uint64_t sizeBytes = kDefaultSizeBytes;  // about; the last record may run over
  // Some memo text uses the organizer's private codes, which CP932 does not define.
  bool organizerCodes = false;
};

struct Stats {
  uint64_t bytes = 0;
  uint64_t records = 0;  // "D" lines
  uint64_t headers = 0;  // "i" lines
  uint64_t recordsByKind[kKindCount] = {};
  uint64_t bytesByKind[kKindCount] = {};
};

// Pieces of the data file as they are made. The callee takes what it needs from `chunk`;
// the generator clears it afterwards.
using Sink = std::function<void(const std::string& chunk)>;

class Generator {
 public:
  // Converts the word lists to Shift-JIS once. Aborts when iconv cannot.
  explicit Generator(const Options& options);

  // Makes the whole data file and hands it to `sink` in pieces. Call once.
  void generate(const Sink& sink);

  // One memo's text (no quotes, no line end) of about `targetBytes` bytes, appended.
  void memo_text(std::string& out, std::size_t targetBytes);
  // One record line of `kind`, CR LF included, appended.
  void record_line(Kind kind, std::string& out);
  // The header line of `kind`, CR LF included, appended.
  static void header_line(Kind kind, std::string& out);

  const Stats& stats() const { return stats_; }

 private:
  struct Word {
    std::string plain;      // Shift-JIS
    std::string organizer;  // with its hiragana in the organizer's block; "" if none
  };
  using Pool = std::vector<Word>;

  uint64_t next();
  uint64_t below(uint64_t bound);
  bool chance(unsigned perMille);
  const Word& pick(const Pool& pool);

  void put(std::string& out, const Pool& pool);
  void put_word(std::string& out, const Word& word);
  void put_digits(std::string& out, uint64_t value, int width);
  void put_number(std::string& out);
  void put_phone(std::string& out);
  void put_date(std::string& out, bool withTime);
  void sentence(std::string& out);
  void paragraph(std::string& out);
  void labelled_line(std::string& out);
  void list_line(std::string& out);
  void short_note(std::string& out, std::size_t targetBytes);

  void address_record(std::string& out);
  void schedule_record(std::string& out);
  void todo_record(std::string& out);

  Options options_;
  uint64_t state_;
  Stats stats_;
  bool organizerActive_ = false;  // only while a memo is written

  Pool nouns_, katakana_, halfKana_, ascii_, verbs_, adverbs_, endings_, people_, places_, labels_,
      bullets_, notes_, checks_, particles_, counters_, titles_[kKindCount];
  Pool surnames_, surnameReadings_, givenNames_, givenReadings_, prefectures_, towns_, buildings_;
  Pool organizerSymbols_;
  struct {
    std::string space, comma, open, close, no, yen, chome, room;
  } text_;
};

// The item file that lists every tag the generator uses, with a comment line; CR LF.
std::string item_file();

}  // namespace datagen
