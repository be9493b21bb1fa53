/*
 * Builds organizer data as CP932 text by drawing words, numbers and dates from a seeded
 * pseudo-random sequence. The constructor converts the UTF-8 word lists into pools of ready-made
 * byte strings, so generation merely appends bytes. generate() then loops over rounds of four
 * sections, writing a header, a title line and records into one chunk that goes to the sink
 * whenever it has grown large enough. The record writers are layered: records call text and field
 * helpers, which call pick(), chance() and below(), which all advance the same state_. An added,
 * removed or reordered draw therefore changes the data that follows it.
 */
#include "datagen.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace datagen {

namespace {

// Bytes handed to the sink at once.
constexpr std::size_t kChunkBytes = 1 << 20;
// Bytes of data per round of the four kinds, and each kind's share of them in per mille.
constexpr uint64_t kRoundBytes = 2 * kBytesPerMb;
// Indexed by Kind, and the shares add up to 1000. A full round of 2,000,000 bytes gives memos
// 1,400,000, addresses 240,000, schedules 200,000 and to-dos 160,000.
constexpr unsigned kSharePerMille[kKindCount] = {700, 120, 100, 80};
// A memo line stays below the organizer's 6000-byte line with room for its quotes.
constexpr std::size_t kMaxMemoBytes = 5600;
constexpr std::size_t kMinMemoBytes = 120;
// Both spans are exclusive upper bounds added to kMinMemoBytes, so targets run from 120 to 1919
// bytes for a typical memo and from 120 to 5119 for a long one, both under kMaxMemoBytes.
constexpr std::size_t kTypicalMemoSpanBytes = 1800;
constexpr std::size_t kLongMemoSpanBytes = 5000;

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kFieldBreak = 0x1F;  // in-field line break
constexpr char kCrLf[] = "\r\n";

// Years run from 1992 to 1992 + 11 = 2003.
constexpr int kFirstYear = 1992;
constexpr int kYearSpan = 12;
constexpr int kMinutesPerDay = 24 * 60;

// Everything below is written as UTF-8 and turned into Shift-JIS once, at start-up.
const std::initializer_list<const char*> kNouns = {
    "会議",       "打ち合わせ", "資料",     "見積書", "報告書", "予算",     "出張",   "新幹線",
    "取引先",     "担当者",     "部長",     "課長",   "電話",   "連絡",     "確認",   "納品",
    "請求書",     "契約",       "企画書",   "書類",   "印刷",   "郵便局",   "銀行",   "振込",
    "歯医者",     "病院",       "誕生日",   "記念日", "買い物", "牛乳",     "卵",     "野菜",
    "図書館",     "駐車場",     "天気予報", "雨",     "傘",     "映画",     "旅行",   "温泉",
    "宿",         "予約",       "切符",     "時刻表", "会費",   "忘年会",   "新年会", "名刺",
    "住所録",     "手帳",       "電池",     "充電",   "修理",   "保証書",   "説明書", "宿題",
    "試験",       "授業",       "先生",     "友人",   "家族",   "子供",     "実家",   "年賀状",
    "暑中見舞い", "お歳暮",     "お中元",   "贈り物", "花",     "庭",       "掃除",   "洗濯",
    "料理",       "献立",       "味噌汁",   "ご飯",   "魚",     "肉",       "果物",   "薬",
    "健康診断",   "定期券",     "回数券",   "車検",   "保険",   "税金",     "家賃",   "電気代",
    "水道代",     "引っ越し",   "町内会",   "回覧板", "運動会", "発表会",   "議事録", "日程",
    "会場",       "受付",       "交通費",   "領収書", "原稿",   "締め切り", "返事",   "お礼状",
    "新聞",       "雑誌",       "本",       "辞書",   "手紙",   "小包",     "荷物",   "鍵",
    "財布",       "眼鏡",       "時計",
};
const std::initializer_list<const char*> kKatakana = {
    "スケジュール", "ミーティング", "プロジェクト", "メモ",         "リスト",     "コピー",
    "ファックス",   "データ",       "バックアップ", "カレンダー",   "レシート",   "ポイント",
    "センター",     "ビル",         "ホテル",       "レストラン",   "コーヒー",   "パソコン",
    "ワープロ",     "フロッピー",   "プリンタ",     "ケーキ",       "プレゼント", "チケット",
    "コンサート",   "テニス",       "ゴルフ",       "クリーニング", "ガソリン",   "タクシー",
};
// Half-width katakana take one byte each in CP932, and the voicing mark is a byte of its own, so
// these words exercise single bytes above 0x7F between the two-byte characters.
const std::initializer_list<const char*> kHalfKana = {
    "ﾃﾞｰﾀ", "ﾒﾓ", "ﾌｧｲﾙ", "ｺﾋﾟｰ", "ｶｾｯﾄ", "ﾋﾞﾃﾞｵ", "ﾃﾞﾊﾟｰﾄ", "ﾊﾞｽ",
};
const std::initializer_list<const char*> kAscii = {
    "FAX", "TEL", "OK", "No.", "CD", "PC", "FD", "A4", "B5", "3F", "JR", "NG", "PM", "AM",
};
const std::initializer_list<const char*> kVerbs = {
    "を確認する",     "を送る",         "に電話する",       "を準備する",     "を持っていく",
    "を買う",         "を予約した",     "が届いた",         "を忘れないこと", "を提出する",
    "に相談する",     "を変更した",     "について話し合う", "を整理する",     "を申し込む",
    "を返す",         "を受け取る",     "を読んだ",         "を探している",   "に寄る",
    "を頼まれた",     "を決める",       "が始まる",         "が終わった",     "を払う",
    "を片付ける",     "を調べる",       "に間に合わせる",   "を届ける",       "を書き直す",
    "をまとめる",     "に知らせる",     "を取りに行く",     "を見直す",       "を用意しておく",
    "が延期になった", "が中止になった", "を注文した",
};
const std::initializer_list<const char*> kAdverbs = {
    "明日", "来週",         "今月中に", "午前中に",   "念のため",   "できれば",
    "必ず", "なるべく早く", "先日",     "その後",     "次回は",     "ただし",
    "また", "それから",     "今日",     "昨日",       "月末までに", "週末に",
    "夕方", "帰りに",       "朝一番に", "とりあえず", "もう一度",   "早めに",
};
// The bare full stop stands here three times among twelve entries. Pools keep duplicates, so it is
// drawn about a quarter of the time.
const std::initializer_list<const char*> kEndings = {
    "。",           "こと。", "予定。",     "つもり。", "とのこと。",     "らしい。",
    "ようにする。", "。",     "ので注意。", "。",       "かもしれない。", "必要あり。",
};
const std::initializer_list<const char*> kPeople = {
    "山田さん", "佐藤さん", "鈴木課長", "田中部長", "高橋先生", "母",       "父",       "姉",
    "弟",       "伊藤さん", "渡辺さん", "中村さん", "小林さん", "加藤さん", "吉田さん", "営業部",
};
const std::initializer_list<const char*> kPlaces = {
    "東京駅", "大阪支社", "名古屋", "本社",   "駅前", "第二会議室", "応接室",
    "公民館", "市役所",   "区役所", "郵便局", "新宿", "渋谷",       "横浜",
    "京都",   "神戸",     "札幌",   "福岡",   "仙台", "空港",
};
const std::initializer_list<const char*> kLabels = {
    "日時", "場所", "費用", "連絡先", "持ち物", "担当", "締切", "参加者",
    "備考", "電話", "目的", "結果",   "集合",   "予算", "会費",
};
const std::initializer_list<const char*> kBullets = {
    "・", "○", "●", "◎", "※", "①", "②", "③", "□", "■", "★", "→",
};
// Indexed by Kind, so the rows must stay in the order of the enum.
const std::initializer_list<const char*> kTitles[kKindCount] = {
    {"メモ帳", "メモ"},
    {"住所録", "アドレス帳"},
    {"スケジュール", "予定表"},
    {"ＴｏＤｏ", "やること"},
};
const std::initializer_list<const char*> kChecks = {
    "1", "2", "済", "要連絡", "OK", "", "", "",
};

// Kanji and their readings, two by two.
const std::initializer_list<const char*> kSurnames = {
    "山田", "やまだ", "佐藤", "さとう",   "鈴木", "すずき",   "高橋", "たかはし", "田中", "たなか",
    "伊藤", "いとう", "渡辺", "わたなべ", "中村", "なかむら", "小林", "こばやし", "加藤", "かとう",
    "吉田", "よしだ", "山本", "やまもと", "松本", "まつもと", "井上", "いのうえ", "木村", "きむら",
    "林",   "はやし", "斎藤", "さいとう", "清水", "しみず",   "山口", "やまぐち", "森",   "もり",
    "池田", "いけだ", "橋本", "はしもと", "阿部", "あべ",     "石川", "いしかわ", "前田", "まえだ",
};
// An entry without its reading would shift the later words into the wrong pool, because the pairs
// are split purely by position.
const std::initializer_list<const char*> kGivenNames = {
    "太郎", "たろう",   "花子",   "はなこ", "一郎", "いちろう", "裕子", "ゆうこ",
    "健一", "けんいち", "明美",   "あけみ", "誠",   "まこと",   "恵子", "けいこ",
    "隆",   "たかし",   "由美",   "ゆみ",   "浩",   "ひろし",   "直子", "なおこ",
    "修",   "おさむ",   "久美子", "くみこ", "大輔", "だいすけ", "智子", "ともこ",
    "茂",   "しげる",   "幸子",   "さちこ", "博之", "ひろゆき", "真理", "まり",
};
const std::initializer_list<const char*> kPrefectures = {
    "東京都千代田区",       "東京都世田谷区",     "東京都杉並区",       "神奈川県横浜市港北区",
    "神奈川県川崎市中原区", "埼玉県さいたま市",   "千葉県船橋市",       "大阪府大阪市北区",
    "大阪府吹田市",         "京都府京都市左京区", "兵庫県神戸市灘区",   "愛知県名古屋市千種区",
    "北海道札幌市中央区",   "宮城県仙台市青葉区", "福岡県福岡市博多区", "広島県広島市中区",
    "静岡県浜松市",         "長野県松本市",
};
const std::initializer_list<const char*> kTowns = {
    "本町", "中央", "緑が丘",   "桜台",   "旭町",     "栄町",   "東町", "西新町", "南台",
    "北野", "若葉", "松が枝町", "富士見", "日の出町", "青葉台", "梅田", "三条通", "元町",
};
const std::initializer_list<const char*> kBuildings = {
    "コーポ山田",           "メゾン桜",   "第一ビル", "グリーンハイツ",
    "サンライズマンション", "ハイツ青葉", "中央ビル", "ニュー本町ビル",
};
const std::initializer_list<const char*> kNotes = {
    "大学の同級生", "取引先",     "年賀状のみ", "引っ越し済み", "携帯あり",
    "夜は不在",     "会社の先輩", "子供の学校", "趣味の会",     "いつもお世話になっている",
};
// sentence() takes particles by position: 0 and 1 after a person, 3 after a number, 3 or 4 after a
// place. Reordering the list would attach the wrong particle; new ones belong at the end.
const std::initializer_list<const char*> kParticles = {
    "は", "が", "を", "に", "で", "と", "の", "も", "から", "まで",
};

// Organizer codes (lead byte, trail byte) that its own table turns into standard text:
// voiced half-width katakana, iteration marks, symbols and single kanji.
constexpr unsigned char kOrganizerSymbols[][2] = {
    {0xEC, 0xAA}, {0xEC, 0xBE}, {0xEC, 0xCF}, {0xEC, 0xF2}, {0xEB, 0xFC},
    {0xEB, 0xD9}, {0x84, 0xD5}, {0x84, 0xE3}, {0x84, 0xD2}, {0x98, 0x73},
    {0xFC, 0xDA}, {0xFC, 0xDD}, {0xEB, 0x5B}, {0xEB, 0xF9},
};
// Standard hiragana ぁ (0x82 0x9F) to ん (0x82 0xF1) and the organizer's copy of them,
// which starts at 0xEC 0x40 and skips the trail byte 0x7F.
constexpr unsigned char kHiraganaLead = 0x82;
constexpr unsigned char kHiraganaFirstTrail = 0x9F;
constexpr unsigned char kHiraganaLastTrail = 0xF1;
constexpr unsigned char kOrganizerLead = 0xEC;
constexpr unsigned kOrganizerFirstTrail = 0x40;
constexpr unsigned kOrganizerSkippedTrail = 0x7F;

// True for the first byte of a two-byte character. The gap from 0xA0 to 0xDF holds the single-byte
// half-width katakana, which must not swallow the byte after them.
bool is_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Converts one string and ends the program if it holds a character CP932 lacks, so a bad entry in
// a word list shows up at start-up and not as damaged data. The output buffer is ample, since
// CP932 needs at most two bytes where UTF-8 needs two or three.
std::string to_sjis(iconv_t cd, const char* utf8) {
  std::string in(utf8);
  std::string out(in.size() * 2 + 4, '\0');
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char* outp = out.data();
  std::size_t outLeft = out.size();
  // The descriptor is shared by many conversions; this call with null buffers puts it back into
  // its initial state before each one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "gen: cannot convert \"%s\" to CP932 (errno %d)\n", utf8, errno);
    std::abort();
  }
  // iconv lowers outLeft by the bytes it wrote, so the difference is the real length and the zero
  // padding is cut off.
  out.resize(out.size() - outLeft);
  return out;
}

// The word with every standard hiragana moved into the organizer's block; "" when it has
// none.
std::string organizer_form(const std::string& sjis) {
  // The text is walked character by character, because a trail byte can have the same value as a
  // lead byte. For example は, 0x82 0xCD, becomes 0xEC and 0x40 + (0xCD - 0x9F) = 0x6E.
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto lead = static_cast<unsigned char>(sjis[i]);
    // Single-byte characters, and a lead byte with nothing after it, are copied unchanged; this
    // also keeps the read of the trail byte inside the string.
    if (!is_lead(lead) || i + 1 >= sjis.size()) {
      out += sjis[i];
      continue;
    }
    const auto trail = static_cast<unsigned char>(sjis[i + 1]);
    ++i;
    if (lead == kHiraganaLead && trail >= kHiraganaFirstTrail && trail <= kHiraganaLastTrail) {
      unsigned code = kOrganizerFirstTrail + (trail - kHiraganaFirstTrail);
      // Closes the gap at 0x7F: trail 0xDE would give 0x7F and becomes 0x80, and the last one,
      // 0xF1, gives 0x92 and becomes 0x93.
      if (code >= kOrganizerSkippedTrail) ++code;
      out += static_cast<char>(kOrganizerLead);
      out += static_cast<char>(code);
      changed = true;
    } else {
      out += static_cast<char>(lead);
      out += static_cast<char>(trail);
    }
  }
  return changed ? out : std::string();
}

// Writes the separating comma first, so the record must already hold its leading "D" field. The
// value goes in unescaped and must therefore contain no double quote; line breaks inside it are
// written as kFieldBreak.
void append_quoted(std::string& out, const std::string& value) {
  out += ",\"";
  out += value;
  out += '"';
}

}  // namespace

// The seed is the starting state as it stands. Filling the pools draws no random numbers, so the
// first draw belongs to whichever generating method is called first.
Generator::Generator(const Options& options) : options_(options), state_(options.seed) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::perror("gen: iconv_open(CP932, UTF-8)");
    std::abort();
  }
  // Appends to the pool without clearing it, which lets the pair splitter and the counters below
  // add one word at a time.
  auto fill = [&](Pool& pool, std::initializer_list<const char*> words) {
    for (const char* w : words) {
      Word word;
      word.plain = to_sjis(cd, w);
      word.organizer = organizer_form(word.plain);
      pool.push_back(std::move(word));
    }
  };
  fill(nouns_, kNouns);
  fill(katakana_, kKatakana);
  fill(halfKana_, kHalfKana);
  fill(ascii_, kAscii);
  fill(verbs_, kVerbs);
  fill(adverbs_, kAdverbs);
  fill(endings_, kEndings);
  fill(people_, kPeople);
  fill(places_, kPlaces);
  fill(labels_, kLabels);
  fill(bullets_, kBullets);
  fill(notes_, kNotes);
  fill(checks_, kChecks);
  fill(particles_, kParticles);
  for (int kind = 0; kind < kKindCount; ++kind) fill(titles_[kind], kTitles[kind]);
  // Names and readings come in pairs: the kanji in one pool, the reading at the same place
  // in the other.
  auto fillPairs = [&](Pool& kanji, Pool& reading, std::initializer_list<const char*> pairs) {
    // Alternates between the two pools, so that index i in one belongs to index i in the other;
    // address_record() relies on this.
    bool first = true;
    for (const char* w : pairs) {
      fill(first ? kanji : reading, {w});
      first = !first;
    }
  };
  fillPairs(surnames_, surnameReadings_, kSurnames);
  fillPairs(givenNames_, givenReadings_, kGivenNames);
  fill(prefectures_, kPrefectures);
  fill(towns_, kTowns);
  fill(buildings_, kBuildings);
  // These codes are already in the organizer's encoding and bypass iconv, which would reject or
  // alter them. Their organizer form stays empty, so put_word() writes the two bytes as they are.
  for (const auto& code : kOrganizerSymbols) {
    Word word;
    word.plain = std::string{static_cast<char>(code[0]), static_cast<char>(code[1])};
    organizerSymbols_.push_back(std::move(word));
  }
  text_.space = to_sjis(cd, "　");
  text_.comma = to_sjis(cd, "、");
  text_.open = to_sjis(cd, "（");
  text_.close = to_sjis(cd, "）");
  text_.no = to_sjis(cd, "の");
  text_.yen = to_sjis(cd, "円");
  text_.chome = to_sjis(cd, "丁目");
  text_.room = to_sjis(cd, "号室");
  // The order matters at the front: put_number() uses index 1 for the month and index 2 for the
  // day.
  for (const char* counter : {"時", "月", "日", "円", "個", "人", "分", "回", "件", "枚", "冊"}) {
    fill(counters_, {counter});
  }
  iconv_close(cd);
}

// splitmix64: small, fast and the same on every platform.
uint64_t Generator::next() {
  // The state moves on by a fixed odd step, so it runs through all 64-bit values before repeating;
  // the lines below only scramble a copy of it.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Returns 0 to bound - 1. The bound must not be zero, since it is the divisor.
uint64_t Generator::below(uint64_t bound) {
  return next() % bound;
}

// Uses up one draw whatever the outcome; chance(300) is true for the values 0 to 299 out of 1000.
bool Generator::chance(unsigned perMille) {
  return below(1000) < perMille;
}

// The pool must not be empty. The reference points into the pool, which stays valid because the
// pools no longer change after construction.
const Generator::Word& Generator::pick(const Pool& pool) {
  return pool[below(pool.size())];
}

void Generator::put_word(std::string& out, const Word& word) {
  // The test order decides whether a draw is made: outside memos, or for a word without hiragana,
  // chance() is not called. Where it is, about 15 words in 1000 take the organizer's form.
  if (organizerActive_ && !word.organizer.empty() && chance(15)) {
    out += word.organizer;
  } else {
    out += word.plain;
  }
}

void Generator::put(std::string& out, const Pool& pool) {
  put_word(out, pick(pool));
}

void Generator::put_digits(std::string& out, uint64_t value, int width) {
  // Digits are collected from the lowest up and written out in reverse. The width is a minimum: 5
  // with width 2 gives "05", while 1234 with width 3 stays "1234". Zero still gives one digit,
  // because the loop body runs before its test. A 64-bit value has at most 20 digits, and the
  // width must not exceed the 24 bytes of the buffer.
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < static_cast<int>(sizeof digits));
  while (n < width) digits[n++] = '0';
  while (n > 0) out += digits[--n];
}

void Generator::put_number(std::string& out) {
  // The three special forms get one fifth of the draws each, and the plain count gets the
  // remaining two fifths.
  switch (below(5)) {
    case 0:  // a time of day
      put_digits(out, 1 + below(12), 1);
      out += ':';
      // Minutes are 00, 15, 30 or 45, padded to two digits.
      put_digits(out, below(4) * 15, 2);
      break;
    case 1:  // a month and a day
      put_digits(out, 1 + below(12), 1);
      out += counters_[1].plain;
      put_digits(out, 1 + below(28), 1);
      out += counters_[2].plain;
      break;
    case 2:  // a sum of money, with the thousands comma
      put_digits(out, 1 + below(98), 1);
      out += ',';
      // The group after the comma needs its three digits even for zero: 12 and 0 give "12,000",
      // and 12 and 3 give "12,300".
      put_digits(out, below(10) * 100, 3);
      out += text_.yen;
      break;
    default:  // a count
      put_digits(out, 1 + below(30), 1);
      put(out, counters_);
      break;
  }
}

// Optional openings come first, in the order adverb, person, place, number; then an object, a verb
// and an ending are always added. A sentence is therefore never empty, which the loop in
// short_note() needs in order to finish.
void Generator::sentence(std::string& out) {
  if (chance(300)) {
    put(out, adverbs_);
    if (chance(500)) out += text_.comma;
  }
  if (chance(300)) {
    put(out, people_);
    put_word(out, particles_[below(2)]);  // は or が
  }
  if (chance(250)) {
    put(out, places_);
    put_word(out, particles_[below(2) == 0 ? 4 : 3]);  // で or に
  }
  if (chance(200)) {
    put_number(out);
    put_word(out, particles_[3]);  // に
  }
  // Without organizer codes the draw is skipped as well, so switching the option on changes the
  // whole sequence of a memo and not just single characters.
  if (organizerActive_ && chance(30)) put_word(out, pick(organizerSymbols_));
  // One draw selects the object: 70 percent nouns, 20 percent katakana, 5 percent half-width
  // katakana and 5 percent ASCII.
  const unsigned kind = static_cast<unsigned>(below(100));
  if (kind < 70) {
    put(out, nouns_);
  } else if (kind < 90) {
    put(out, katakana_);
  } else if (kind < 95) {
    put(out, halfKana_);
  } else {
    put(out, ascii_);
  }
  if (chance(350)) {
    out += text_.no;
    put(out, chance(800) ? nouns_ : katakana_);
  }
  put(out, verbs_);
  put(out, endings_);
}

// One to five sentences without a break between them; about one in 25 is followed by a TAB.
void Generator::paragraph(std::string& out) {
  const uint64_t sentences = 1 + below(5);
  for (uint64_t i = 0; i < sentences; ++i) {
    sentence(out);
    if (chance(40)) out += static_cast<char>(kTab);
  }
}

// A label, a TAB and a value: the usual way to lay out a memo's facts.
void Generator::labelled_line(std::string& out) {
  put(out, labels_);
  out += static_cast<char>(kTab);
  switch (below(4)) {
    case 0:
      put_number(out);
      if (chance(500)) {
        out += ' ';
        put_number(out);
      }
      break;
    case 1:
      put(out, places_);
      if (chance(400)) {
        out += ' ';
        put_digits(out, 1 + below(9), 1);
        out += 'F';
      }
      break;
    case 2:
      put(out, people_);
      if (chance(500)) {
        out += text_.open;
        put_phone(out);
        out += text_.close;
      }
      break;
    default:
      put(out, nouns_);
      out += text_.comma;
      put(out, nouns_);
      break;
  }
}

void Generator::list_line(std::string& out) {
  put(out, bullets_);
  put(out, chance(800) ? nouns_ : katakana_);
  if (chance(400)) {
    out += ' ';
    put_number(out);
  }
  if (chance(300)) put(out, verbs_);
}

void Generator::put_phone(std::string& out) {
  out += '0';
  // The leading zero is written separately, so the area part runs from "01" to "099".
  put_digits(out, 1 + below(99), 1);
  out += '-';
  put_digits(out, below(10000), 3 + static_cast<int>(below(2)));
  out += '-';
  put_digits(out, below(10000), 4);
}

void Generator::memo_text(std::string& out, std::size_t targetBytes) {
  // Lets put_word() and sentence() use the private codes from here until the flag is cleared at
  // the end. An early return added in between would let them leak into the other kinds of record.
  organizerActive_ = options_.organizerCodes;
  // The buffer may already hold earlier records, so all lengths below are measured from this point
  // and not from its beginning.
  const std::size_t start = out.size();
  if (targetBytes > kMaxMemoBytes) targetBytes = kMaxMemoBytes;
  if (chance(50)) out += "MEM1:";
  // A title line first, as organizer memos usually begin.
  put(out, chance(700) ? nouns_ : katakana_);
  if (chance(500)) {
    out += text_.no;
    put(out, nouns_);
  }
  if (chance(400)) {
    out += text_.open;
    put_number(out);
    out += text_.close;
  }
  std::string block;
  while (out.size() - start < targetBytes) {
    block.clear();
    // Starting each block with the break keeps the memo on one physical line, and it makes even an
    // empty block one byte long, so the loop always advances.
    block += static_cast<char>(kFieldBreak);
    const unsigned kind = static_cast<unsigned>(below(100));
    if (kind < 55) {
      paragraph(block);
    } else if (kind < 80) {
      labelled_line(block);
    } else if (kind < 95) {
      list_line(block);
    }  // else an empty line: two breaks in a row
    // Blocks are added whole or not at all, so no two-byte character is cut. The target may be
    // overrun, but not the maximum: at 4990 bytes a block of 700 would reach 5690, so the memo
    // ends there, short of a target of 5100.
    if (out.size() - start + block.size() > kMaxMemoBytes) break;
    out += block;
  }
  // Address, schedule and to-do texts share the same helpers and must stay within standard codes.
  organizerActive_ = false;
}

void Generator::put_date(std::string& out, bool withTime) {
  put_digits(out, static_cast<uint64_t>(kFirstYear) + below(kYearSpan), 4);
  put_digits(out, 1 + below(12), 2);
  // Stopping at day 28 makes the date valid in every month without a calendar check. The result
  // has a fixed width, such as "19990407".
  put_digits(out, 1 + below(28), 2);
  if (withTime) {
    put_digits(out, 8 + below(12), 2);
    put_digits(out, below(4) * 15, 2);
  }
}

// Adds whole sentences until the target is reached, so there is at least one and the last may run
// past it. Breaks fall between sentences, never inside a character.
void Generator::short_note(std::string& out, std::size_t targetBytes) {
  const std::size_t start = out.size();
  sentence(out);
  while (out.size() - start < targetBytes) {
    if (chance(150)) out += static_cast<char>(kFieldBreak);
    sentence(out);
  }
}

void Generator::address_record(std::string& out) {
  std::string value;
  out += "\"D\"";
  // The index is drawn once and used for both the kanji and the reading; calling pick() on each
  // pool would pair a name with another name's reading.
  const uint64_t surname = below(surnames_.size());
  const uint64_t given = below(givenNames_.size());
  value = surnames_[surname].plain + text_.space + givenNames_[given].plain;
  append_quoted(out, value);  // NAME
  value = surnameReadings_[surname].plain + ' ' + givenReadings_[given].plain;
  append_quoted(out, value);  // NAPR
  value.clear();
  put_phone(value);
  append_quoted(out, value);  // TEL1
  value.clear();
  // When there is no fax number the field is still written as an empty pair of quotes, which keeps
  // the later fields in their columns.
  if (chance(350)) put_phone(value);
  append_quoted(out, value);  // FAX1
  value.clear();
  // The postal code has either three digits or, in 60 percent of cases, seven, without a hyphen.
  // Padding keeps leading zeros.
  put_digits(value, below(1000), 3);
  if (chance(600)) put_digits(value, below(10000), 4);
  append_quoted(out, value);  // ZIPC
  value.clear();
  put(value, prefectures_);
  put(value, towns_);
  if (chance(500)) {
    put_digits(value, 1 + below(9), 1);
    value += text_.chome;
    put_digits(value, 1 + below(30), 1);
    value += '-';
    put_digits(value, 1 + below(20), 1);
  } else {
    put_digits(value, 1 + below(9), 1);
    value += '-';
    put_digits(value, 1 + below(30), 1);
    value += '-';
    put_digits(value, 1 + below(20), 1);
  }
  if (chance(400)) {
    value += static_cast<char>(kFieldBreak);
    put(value, buildings_);
    // Room numbers run from 101 to 900.
    put_digits(value, 101 + below(800), 3);
    value += text_.room;
  }
  append_quoted(out, value);  // ADR1
  value.clear();
  // The second chance is drawn only when the first fails, so 30 percent get a stock note, 21
  // percent free text (0.7 times 0.3) and 49 percent nothing.
  if (chance(300)) {
    put(value, notes_);
  } else if (chance(300)) {
    short_note(value, 40 + below(120));
  }
  append_quoted(out, value);  // MEM1
  out += kCrLf;
}

void Generator::schedule_record(std::string& out) {
  std::string value;
  out += "\"D\"";
  std::string date;
  put_date(date, false);
  append_quoted(out, date);  // ETDY
  // Times on the same day: start, end a little later, the alarm a little before.
  const bool timed = chance(900);
  // Minutes since midnight, from 480 (8:00) to 1125 (18:45) in quarter hours.
  const uint64_t start = (8 + below(11)) * 60 + below(4) * 15;
  // Prefixes the record's own date, so the three times share one day: 615 minutes on 19990407
  // gives "199904071015". The limit of 23:59 stops a late time from producing an hour of 24.
  auto timeOf = [&](uint64_t minutes) {
    std::string t = date;
    if (minutes >= kMinutesPerDay) minutes = kMinutesPerDay - 1;
    put_digits(t, minutes / 60, 2);
    put_digits(t, minutes % 60, 2);
    return t;
  };
  append_quoted(out, timed ? timeOf(start) : std::string());  // TIM1
  // The end is 30 to 180 minutes after the start, at the latest 21:45. An untimed entry makes no
  // draw here and leaves the field empty.
  append_quoted(out,
                timed && chance(700) ? timeOf(start + 30 + below(6) * 30) : std::string());  // TIM2
  // The alarm is 5 to 20 minutes before the start. The subtraction is unsigned, but the start is
  // at least 480, so it cannot wrap; the earliest alarm is 7:40.
  append_quoted(out,
                timed && chance(300) ? timeOf(start - 5 - below(4) * 5) : std::string());  // ALRM
  short_note(value, 30 + below(170));
  append_quoted(out, value);  // MEM1
  out += kCrLf;
}

void Generator::todo_record(std::string& out) {
  std::string value;
  out += "\"D\"";
  // The three dates are drawn independently of one another. The first and third may be empty,
  // while ETDY is always filled.
  if (chance(600)) put_date(value, false);
  append_quoted(out, value);  // LTDY
  value.clear();
  put_date(value, false);
  append_quoted(out, value);  // ETDY
  value.clear();
  if (chance(400)) put_date(value, false);
  append_quoted(out, value);  // FNDY
  // The priority code is the field's second byte.
  value.clear();
  value += '0';
  // The field runs from "00" to "03".
  value += static_cast<char>('0' + below(4));
  append_quoted(out, value);                                           // PRTY
  append_quoted(out, pick(checks_).plain);                             // CHK1
  append_quoted(out, chance(100) ? std::string("*") : std::string());  // SCRT
  value.clear();
  short_note(value, 20 + below(130));
  append_quoted(out, value);  // MEM1
  out += kCrLf;
}

void Generator::header_line(Kind kind, std::string& out) {
  // Indexed by Kind, so the rows follow the enum. The tags of a row must also stay in the order in
  // which the matching record method appends its fields, because values are tied to tags by
  // position alone.
  static const char* const kHeaders[kKindCount] = {
      "\"i\",\"MEM1\"",
      "\"i\",\"NAME\",\"NAPR\",\"TEL1\",\"FAX1\",\"ZIPC\",\"ADR1\",\"MEM1\"",
      "\"i\",\"ETDY\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\"",
      "\"i\",\"LTDY\",\"ETDY\",\"FNDY\",\"PRTY\",\"CHK1\",\"SCRT\",\"MEM1\"",
  };
  out += kHeaders[kind];
  out += kCrLf;
}

// Appends one complete line but leaves the statistics alone; generate() does the counting.
void Generator::record_line(Kind kind, std::string& out) {
  switch (kind) {
    case kMemo: {
      out += "\"D\",\"";
      // Most memos are a few hundred bytes to two kilobytes; one in ten runs long.
      const std::size_t span = chance(100) ? kLongMemoSpanBytes : kTypicalMemoSpanBytes;
      memo_text(out, kMinMemoBytes + below(span));
      out += '"';
      out += kCrLf;
      break;
    }
    case kAddress:
      address_record(out);
      break;
    case kSchedule:
      schedule_record(out);
      break;
    default:
      todo_record(out);
      break;
  }
}

void Generator::generate(const Sink& sink) {
  std::string chunk;
  // The chunk is checked after each record and so passes the flush size by little more than one
  // record. The extra room avoids growing the buffer for that.
  chunk.reserve(kChunkBytes + kMaxMemoBytes * 2);
  auto flush = [&](bool force) {
    // An empty chunk is never handed over, so a requested size of zero makes no call to the sink
    // at all. The final forced call delivers whatever is left below the flush size.
    if (chunk.empty() || (!force && chunk.size() < kChunkBytes)) return;
    stats_.bytes += chunk.size();
    sink(chunk);
    chunk.clear();
  };
  uint64_t written = 0;
  while (written < options_.sizeBytes) {
    const uint64_t left = options_.sizeBytes - written;
    // The last round shrinks to what is still owed, and its shares shrink with it. The loop
    // condition guarantees that the subtraction above does not wrap.
    const uint64_t round = left < kRoundBytes ? left : kRoundBytes;
    for (int k = 0; k < kKindCount; ++k) {
      const Kind kind = static_cast<Kind>(k);
      // Multiplying before dividing keeps the precision for small rounds: 100 bytes at 80 per
      // mille give 8, whereas dividing first would give 0.
      const uint64_t budget = round * kSharePerMille[k] / 1000;
      uint64_t section = 0;
      // The chunk can still hold the end of the previous section, so the heading's size is taken
      // as a difference.
      const std::size_t before = chunk.size();
      header_line(kind, chunk);
      ++stats_.headers;
      chunk += "\"T\",\"";
      chunk += pick(titles_[k]).plain;
      chunk += '"';
      chunk += kCrLf;
      section += chunk.size() - before;
      // At least one record of each kind, even in a tiny file.
      do {
        const std::size_t at = chunk.size();
        record_line(kind, chunk);
        // The size must be taken before flush(), which may empty the chunk; afterwards the
        // difference would wrap around.
        section += chunk.size() - at;
        ++stats_.records;
        ++stats_.recordsByKind[k];
        // Checked after each record and not at the end of a section, which would let a whole memo
        // section of about 1.4 MB pile up.
        flush(false);
      } while (section < budget);
      stats_.bytesByKind[k] += section;
      // Counts the real size, overrun included, so bytes written beyond one round's budget are
      // taken off the following rounds instead of adding up.
      written += section;
    }
  }
  flush(true);
}

// Tags shared by several kinds, such as MEM1 and ETDY, are listed once. A tag added to the header
// lines has to be added here too, as nothing links the two lists.
std::string item_file() {
  std::string out = "; every item of the benchmark data\r\n";
  for (const char* tag : {"MEM1", "NAME", "NAPR", "TEL1", "FAX1", "ZIPC", "ADR1", "ETDY", "TIM1",
                          "TIM2", "ALRM", "LTDY", "FNDY", "PRTY", "CHK1", "SCRT"}) {
    out += tag;
    out += kCrLf;
  }
  return out;
}

}  // namespace datagen
