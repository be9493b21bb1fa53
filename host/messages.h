// The system's own console messages, as the Shift-JIS bytes that the user sees.
// Every message the program prints lives here (the usage screen lives with the driver),
// so that no other file spells Japanese text on its own. Each message holds at most one
// conversion, %s (text from outside, a file name), %d or %lld; the readable text of each
// stands in the comment above it.
#pragma once
// clang-format off

// the /M value is below 10; %d is the value read
// マージンの指定値[%d]が小さすぎます
inline constexpr char kMsgMarginTooSmall[] = "\x83}\x81[\x83W\x83\x93\x82\xCC\x8Ew\x92\xE8\x92l[%d]\x82\xAA\x8F\xAC\x82\xB3\x82\xB7\x82\xAC\x82\xDC\x82\xB7\n";
// not exactly two file names
// パラメータの数が違います
inline constexpr char kMsgParamCount[] = "\x83p\x83\x89\x83\x81\x81[\x83^\x82\xCC\x90\x94\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7\n";
// the data file cannot be opened
// DataFile:%sがオープンできません
inline constexpr char kMsgDataOpen[] = "DataFile:%s\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n";
// the text file cannot be opened (or is one of the inputs)
// TextFile:%sがオープンできません
inline constexpr char kMsgTextOpen[] = "TextFile:%s\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n";
// the item file cannot be opened
// ItemFile:%sがオープンできません
inline constexpr char kMsgItemOpen[] = "ItemFile:%s\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n";
// the run was stopped by ESC, Ctrl-C or SIGTERM
// (an empty line) 中止しました
inline constexpr char kMsgAborted[] = "\n\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";
// report line; %lld is the record count
// %lld件のデータを処理しました
inline constexpr char kMsgReport[] = "%lld\x8C\x8F\x82\xCC\x83" "f\x81[\x83^\x82\xF0\x8F\x88\x97\x9D\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";
// the executable was found neither here nor on PATH; %s is "EXE"
// Lumarin.%sが見つかりません!?
// ｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘかPATHの通った所に置いて下さい
inline constexpr char kMsgExeNotFound[] = "Lumarin.%s\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1!?\n\xB6\xDA\xDD\xC4\xC3\xDE\xA8\xDA\xB8\xC4\xD8\x82\xA9PATH\x82\xCC\x92\xCA\x82\xC1\x82\xBD\x8F\x8A\x82\xC9\x92u\x82\xA2\x82\xC4\x89\xBA\x82\xB3\x82\xA2\n";
// --utf8, and the platform cannot convert code page 932
// CP932からUTF-8への変換表が作れません
inline constexpr char kMsgNoUtf8Table[] = "CP932\x82\xA9\x82\xE7UTF-8\x82\xD6\x82\xCC\x95\xCF\x8A\xB7\x95\x5C\x82\xAA\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n";
// a long option that does not exist, takes no value, or a value it does not know (a
// zone --tz does not know among them); %s is the argument as typed
// %sというオプションはありません
inline constexpr char kMsgUnknownOption[] = "%s\x82\xC6\x82\xA2\x82\xA4\x83I\x83v\x83V\x83\x87\x83\x93\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
// the text file holds records: it is a data file, most likely named in the wrong place
// TextFile:%sはデータファイルなので書き込みません
inline constexpr char kMsgTextIsData[] = "TextFile:%s\x82\xCD\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8B\x82\xC8\x82\xCC\x82\xC5\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xDC\x82\xB9\x82\xF1\n";
// characters that became 〓 (or U+FFFD in UTF-8 output); %lld is their number
// %d文字は変換できませんでした
inline constexpr char kMsgReplaced[] = "%lld\x95\xB6\x8E\x9A\x82\xCD\x95\xCF\x8A\xB7\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\n";
// BUFIO's own messages.
inline constexpr char kMsgBufioMalloc[] = "bufio:malloc error\n";
inline constexpr char kMsgBufioWrite[] = "bufio:write error\n";
inline constexpr char kMsgBufioRead[] = "bufio:read error\n";
// An EditType outside 0 to 17; the spelling is the system's own.
inline constexpr char kMsgUnknownEditType[] = "Unkonwn edit type %d appeard.\n";
// clang-format on

// Every message above, for the test that holds them to one conversion each.
inline constexpr const char* kAllMessages[] = {
    kMsgMarginTooSmall,  kMsgParamCount,    kMsgDataOpen,   kMsgTextOpen,
    kMsgItemOpen,        kMsgAborted,       kMsgReport,     kMsgExeNotFound,
    kMsgNoUtf8Table,     kMsgBufioMalloc,   kMsgBufioWrite, kMsgBufioRead,
    kMsgUnknownEditType, kMsgUnknownOption, kMsgTextIsData, kMsgReplaced,
};
