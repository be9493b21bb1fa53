#include "record/items.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/sjis.h"
#include "record/line.h"
#include "record/settings.h"

ItemTable ItemList;

namespace {

constexpr unsigned char kLastControlByte = 0x20;  // this byte and below end a tag
constexpr char kDefaultTag[] = "MEM1";
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// The item file's current line; kept between runs so that reading allocates once.
LineStore ItemLine;

}  // namespace

void read_item_list(BufioHandle itemHandle) {
  std::memset(ItemList.tags, 0, sizeof ItemList.tags);
  ItemList.count = 0;

  if (itemHandle != kNoHandle) {
    bool firstLine = true;
    while (ItemList.count < kMaxItems && bufio_gets(ItemLine, itemHandle)) {
      const unsigned char* line = ItemLine.bytes.data();
      // An editor may begin the file with a UTF-8 byte order mark: it is no part of the
      // first line, whose tag or comment mark follows it. A file of the mark alone is
      // empty.
      if (firstLine && ItemLine.length >= sizeof kByteOrderMark &&
          std::memcmp(line, kByteOrderMark, sizeof kByteOrderMark) == 0) {
        line += sizeof kByteOrderMark;
        if (ItemLine.length == sizeof kByteOrderMark) break;
      }
      firstLine = false;
      if (line[0] == '#' || line[0] == ';') continue;
      // The NUL behind the line ends the copy as any control byte does.
      char* slot = ItemList.tags[ItemList.count];
      int copied = 0;
      while (copied < kMaxTagBytes && line[copied] > kLastControlByte) {
        slot[copied] = static_cast<char>(line[copied]);
        ++copied;
      }
      slot[copied] = '\0';
      ++ItemList.count;
    }
  }

  if (ItemList.count == 0) {
    std::memcpy(ItemList.tags[0], kDefaultTag, sizeof kDefaultTag);
    ItemList.count = 1;
  }
}
