/*
 * Turns one address record into a vCard appended to the caller's string. The record's fields are
 * first sorted by tag into slots and lists of pointers, and the properties are then written from
 * those in a fixed order. Whatever finds no property of its own is gathered into the NOTE, so a
 * non-empty value is not dropped. Working buffers live in one file-level object reused from card
 * to card, so calls must not overlap.
 */
#include "export/vcard.h"

#include <string_view>
#include <vector>

#include "export/content_line.h"
#include "export/mapping.h"

namespace {

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80";  // U+3000

// The fields of one card, by the property they make.
struct Card {
  // These pointers are borrowed from the record's field array and are good only while that record
  // stands. Null means that the record had no usable value for the property.
  const ExportField* name = nullptr;
  const ExportField* reading = nullptr;
  const ExportField* office = nullptr;
  const ExportField* section = nullptr;
  const ExportField* officeReading = nullptr;
  const ExportField* position = nullptr;
  const ExportField* zip = nullptr;
  const ExportField* street = nullptr;
  const ExportField* birthday = nullptr;
  const ExportField* memo = nullptr;
  const ExportField* zip2 = nullptr;
  const ExportField* street2 = nullptr;
  const ExportField* secret = nullptr;
  // Tags that may repeat are kept in lists, in record order, and each entry is written out, so a
  // second number or address does not fall into the NOTE.
  std::vector<const ExportField*> voice;
  std::vector<const ExportField*> fax;
  std::vector<const ExportField*> email;
  std::vector<const ExportField*> url;
  std::vector<const ExportField*> checks;
  std::vector<const ExportField*> notes;  // "TAG: value" lines of the NOTE
};

// Takes a field into a property that only one field can fill: the first one.
bool claim(const ExportField*& slot, const ExportField& field) {
  // The false return matters: the caller then leaves the field unused, which sends a duplicate to
  // the NOTE instead of overwriting the first value.
  if (slot != nullptr) return false;
  slot = &field;
  return true;
}

// Empties the reused card, then hands each non-empty field to the slot or list of its tag.
void sort_fields(const ExportRecord& record, Card& card) {
  // Each single slot must be in this list. One left out would keep a pointer into an earlier
  // record, and claim() would then refuse the new value.
  for (const ExportField** slot :
       {&card.name, &card.reading, &card.office, &card.section, &card.officeReading, &card.position,
        &card.zip, &card.street, &card.birthday, &card.memo, &card.zip2, &card.street2,
        &card.secret}) {
    *slot = nullptr;
  }
  // Clearing, rather than assigning a fresh Card, lets the lists keep their storage for the next
  // record.
  card.voice.clear();
  card.fax.clear();
  card.email.clear();
  card.url.clear();
  card.checks.clear();
  card.notes.clear();
  for (std::size_t i = 0; i < record.count; ++i) {
    const ExportField& f = record.fields[i];
    // Skipping empty values here keeps them from taking a slot: of two OFCE fields, "" and then
    // "A", the second becomes the office. It also makes reading f.text[0] below valid.
    if (f.text.empty()) continue;
    bool used = false;
    switch (f.header->tag) {
      case kTagName:
        used = claim(card.name, f);
        break;
      case kTagNapr:
        used = claim(card.reading, f);
        break;
      case kTagOfce:
        used = claim(card.office, f);
        break;
      case kTagSctn:
        used = claim(card.section, f);
        break;
      case kTagOfpr:
        used = claim(card.officeReading, f);
        break;
      case kTagPstn:
        used = claim(card.position, f);
        break;
      case kTagZipc:
        used = claim(card.zip, f);
        break;
      case kTagAdr1:
        used = claim(card.street, f);
        break;
      case kTagMem1:
        used = claim(card.memo, f);
        break;
      case kTagBrth:
        // The kind is tested before the claim, so a BRTH value that is not a date goes to the NOTE
        // and leaves the slot open for a later real date.
        used = f.kind == kValueDate && claim(card.birthday, f);
        break;
      case kTagZip2:
        used = claim(card.zip2, f);
        break;
      case kTagAdr2:
        used = claim(card.street2, f);
        break;
      case kTagScrt:
        // "*" alone only marks the card; more text is kept in the note too.
        used = static_cast<unsigned char>(f.text[0]) == kSecretFlag && claim(card.secret, f) &&
               f.text.size() == 1;
        break;
      case kTagTel1:
      case kTagTelMore:
        card.voice.push_back(&f);
        used = true;
        break;
      case kTagFax1:
      case kTagFaxMore:
        card.fax.push_back(&f);
        used = true;
        break;
      case kTagEmail:
        card.email.push_back(&f);
        used = true;
        break;
      case kTagUrl:
        card.url.push_back(&f);
        used = true;
        break;
      case kTagChk1:
      case kTagChk2:
      case kTagChk3:
      case kTagChk4:
        card.checks.push_back(&f);
        used = true;
        break;
      default:
        break;
    }
    // Catches unknown tags, duplicates of single-slot tags and values that their case turned down.
    if (!used) card.notes.push_back(&f);
  }
}

// Family and given name, split at the first blank; all in the family without one.
void split_name(std::string_view whole, std::string_view& family, std::string_view& given) {
  // "Sato  Ken" with two spaces stops at 4: family is "Sato", given starts as " Ken" and is
  // trimmed to "Ken" below. A leading blank leaves the family empty. Both results are views into
  // `whole`, which must outlive them.
  std::size_t at = 0;
  std::size_t blank = 0;
  for (; at < whole.size(); ++at) {
    if (whole[at] == ' ') {
      blank = 1;
      break;
    }
    // Comparing bytes is enough, since 0xE3 is a lead byte in UTF-8 and the match cannot begin
    // inside another character.
    if (whole.substr(at, kFullWidthBlank.size()) == kFullWidthBlank) {
      blank = kFullWidthBlank.size();
      break;
    }
  }
  family = whole.substr(0, at);
  given = at < whole.size() ? whole.substr(at + blank) : std::string_view();
  // Further blanks between the two parts belong to neither.
  for (;;) {
    if (!given.empty() && given.front() == ' ') {
      given.remove_prefix(1);
    } else if (given.substr(0, kFullWidthBlank.size()) == kFullWidthBlank) {
      given.remove_prefix(kFullWidthBlank.size());
    } else {
      break;
    }
  }
}

// ADR: post office box; extended address; street; locality; region; postal code; country.
// The region is the prefecture that the address begins with.
void address_property(const ExportField* zip, const ExportField* street, std::string& line,
                      std::string& out) {
  if (zip == nullptr && street == nullptr) return;
  content_line_start(line, "ADR");
  content_append_raw(line, ";;");
  std::string_view rest = street != nullptr ? std::string_view(street->text) : std::string_view();
  const std::string_view region = prefecture_of(rest);
  // The region is cut off the front of the street so that it appears once, in its own component.
  // Separators are appended raw and values as text. With a postal code alone, five semicolons come
  // before it and one after, which keeps all seven components in place.
  rest.remove_prefix(region.size());
  content_append_text(line, rest);
  content_append_raw(line, ";;");
  content_append_text(line, region);
  content_append_raw(line, ";");
  if (zip != nullptr) content_append_text(line, postal_code(zip->text));
  content_append_raw(line, ";");
  content_line_fold(line, out);
}

// The FN: the name, else the office, else the first value the record has.
std::string_view formatted_name(const ExportRecord& record, const Card& card, char* iso) {
  // A claimed slot is never empty, so no test of the text is needed. `iso` comes from the caller
  // because the returned view may have to outlast this function.
  if (card.name != nullptr) return card.name->text;
  if (card.office != nullptr) return card.office->text;
  for (std::size_t i = 0; i < record.count; ++i) {
    if (!record.fields[i].text.empty()) return display_value(record.fields[i], iso);
  }
  return {};
}

// The stores reused from card to card.
struct CardStores {
  // After a call the pointers in here are stale, and sort_fields() resets them before the next
  // card is written.
  Card card;
  std::string line;
  std::string note;
};
CardStores Stores;

}  // namespace

void vcard_write_record(const ExportRecord& record, std::string& out) {
  if (record.kind != kKindAddress) return;
  Card& card = Stores.card;
  std::string& line = Stores.line;
  std::string& note = Stores.note;
  sort_fields(record, card);
  char iso[17];

  out.append("BEGIN:VCARD\nVERSION:3.0\n");
  content_line_start(line, "UID");
  content_append_raw(line, record.uid);
  content_line_fold(line, out);
  // FN goes out before `iso` is filled again for the birthday.
  content_text_line("FN", formatted_name(record, card, iso), out);

  std::string_view family;
  std::string_view given;
  // Without a name both parts stay empty and N is still written, as ";;;;": vCard 3.0 requires the
  // property, with its five components.
  if (card.name != nullptr) split_name(card.name->text, family, given);
  content_line_start(line, "N");
  content_append_text(line, family);
  content_append_raw(line, ";");
  content_append_text(line, given);
  content_append_raw(line, ";;;");
  content_line_fold(line, out);

  if (card.reading != nullptr) {
    content_text_line("SORT-STRING", card.reading->text, out);
    // Reuses the two views, which is fine only because N has already been written from them.
    split_name(card.reading->text, family, given);
    if (!family.empty()) content_text_line("X-PHONETIC-LAST-NAME", family, out);
    if (!given.empty()) content_text_line("X-PHONETIC-FIRST-NAME", given, out);
  }
  if (card.office != nullptr || card.section != nullptr) {
    content_line_start(line, "ORG");
    if (card.office != nullptr) content_append_text(line, card.office->text);
    if (card.section != nullptr) {
      // The semicolon is written even without an office, so that a section alone stays in the
      // second component and is not read as the organization's name.
      content_append_raw(line, ";");
      content_append_text(line, card.section->text);
    }
    content_line_fold(line, out);
  }
  if (card.officeReading != nullptr) {
    content_text_line("X-PHONETIC-ORG", card.officeReading->text, out);
  }
  if (card.position != nullptr) content_text_line("TITLE", card.position->text, out);
  // True when the card stands for an office rather than a person; phone_type() takes it into
  // account when choosing the TYPE.
  const bool office = card.name == nullptr && card.office != nullptr;
  std::string typed;
  for (const ExportField* f : card.voice) {
    typed.assign("TEL;TYPE=").append(phone_type(f->text, office));
    content_text_line(typed, f->text, out);
  }
  for (const ExportField* f : card.fax) content_text_line("TEL;TYPE=FAX", f->text, out);
  for (const ExportField* f : card.email) {
    content_text_line("EMAIL;TYPE=INTERNET", f->text, out);
  }
  for (const ExportField* f : card.url) content_text_line("URL", f->text, out);
  address_property(card.zip, card.street, line, out);
  // The second address is a line of its own, and nothing is written when both of its parts are
  // missing.
  address_property(card.zip2, card.street2, line, out);
  if (card.birthday != nullptr) {
    content_line_start(line, "BDAY");
    content_append_raw(line, std::string_view(iso, format_iso(*card.birthday, iso)));
    content_line_fold(line, out);
  }

  // The memo comes first and the tagged leftovers follow, all in a single NOTE.
  note.clear();
  if (card.memo != nullptr) note.append(card.memo->text);
  for (const ExportField* f : card.notes) append_tag_line(*f, note);
  if (!note.empty()) content_text_line("NOTE", note, out);
  categories_line(card.checks, line, out);
  if (card.secret != nullptr) out.append("CLASS:PRIVATE\n");
  out.append("END:VCARD\n");
}
