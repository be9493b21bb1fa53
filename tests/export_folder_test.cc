// Exports to a folder: one file per card, calendar component or memo, written through a
// temporary and a rename, left as they are when nothing but the stamp would change, and
// the user's own files kept.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "host/messages.h"
#include "testutil.h"

namespace {

// A file's identity and time, which a sync tool compares.
struct Seen {
  ino_t inode = 0;
  long long mtimeNs = 0;
  std::string bytes;
  bool operator==(const Seen&) const = default;
};

std::map<std::string, Seen> snapshot(const std::string& folder) {
  std::map<std::string, Seen> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat info;
    const std::string path = entry.path().string();
    if (::stat(path.c_str(), &info) != 0) continue;
    files[entry.path().filename().string()] = {
        info.st_ino,
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        read_file(path)};
  }
  return files;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

class ExportFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("every.dat", every_tag_data()); }

  RunResult run(const std::string& data, const std::string& text, const std::string& mode,
                const std::string& epoch = "764553600") {
    RunOptions options;
    options.env = {{"TZ", "Asia/Tokyo"}, {"SOURCE_DATE_EPOCH", epoch}};
    return run_lumarin_exe({dir.file(data), text, "--" + mode}, options);
  }

  // The same into `folder`, where no file may grow past 1024 bytes (ulimit -f 2).
  RunResult run_limited(const std::string& data, const std::string& folder,
                        const std::string& mode) {
    RunOptions options;
    options.exe = "/bin/sh";
    options.env = {{"TZ", "Asia/Tokyo"}, {"SOURCE_DATE_EPOCH", "764553600"}};
    return run_lumarin_exe({"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", lumarin_exe(),
                            dir.file(data), dir.file(folder) + "/", "--" + mode},
                           options);
  }

  TempDir dir;
};

// Each file holds one card or one calendar with one component, named by its UID.
TEST_F(ExportFolderTest, OneFilePerEntryNamedByItsUid) {
  struct Case {
    std::string mode;
    std::string extension;
    std::string begin;  // the component each file holds one of
    std::size_t files;
    long long replaced;  // the organizer codes and control bytes without a form, as in one file
  };
  const Case cases[] = {
      {"vcard", ".vcf", "BEGIN:VCARD\r\n", 3, 0},
      {"ical", ".ics", "BEGIN:V", 15, 3},  // VCALENDAR and its one component
  };
  for (const Case& c : cases) {
    // A name ending in "/" is made; the report counts every record read.
    const RunResult r = run("every.dat", dir.file(c.mode) + "/", c.mode);
    EXPECT_EQ(0, r.status) << utf8(r.out);
    EXPECT_BYTES((c.replaced > 0 ? replaced_line(c.replaced) : "") + report(18), r.out);
    EXPECT_BYTES(run("every.dat", dir.file("one." + c.mode), c.mode).out, r.out);
    const auto files = snapshot(dir.file(c.mode));
    ASSERT_EQ(c.files, files.size()) << c.mode;
    std::string whole;
    for (const auto& [name, seen] : files) {
      ASSERT_EQ(36 + c.extension.size(), name.size()) << name;
      EXPECT_EQ(c.extension, name.substr(36));
      EXPECT_NE(std::string::npos, seen.bytes.find("UID:" + name.substr(0, 36) + "\r\n")) << name;
      const std::size_t expected = c.mode == "ical" ? 2 : 1;
      const std::size_t alarms = count_of(seen.bytes, "BEGIN:VALARM");
      EXPECT_EQ(expected, count_of(seen.bytes, c.begin) - alarms) << name;
      whole += seen.bytes;
    }
    if (c.mode == "vcard") {
      // Together they are the single file's cards.
      ASSERT_EQ(0, run("every.dat", dir.file("all.vcf"), "vcard").status);
      EXPECT_EQ(dir.read("all.vcf").size(), whole.size());
    }
  }
}

// A second export of unchanged data, at another time, writes nothing; a changed entry
// replaces its file; a file that Lumarin did not write stays; no temporary is left.
TEST_F(ExportFolderTest, SecondExportLeavesTheFolderAsItWas) {
  for (const std::string mode : {"ical", "vcard", "notes"}) {
    const std::string folder = dir.file("out-" + mode);
    std::filesystem::create_directory(folder);
    dir.write("out-" + mode + "/mine.txt", "my own\n");
    ASSERT_EQ(0, run("every.dat", folder, mode).status) << mode;
    const auto first = snapshot(folder);
    ASSERT_GT(first.size(), 2u);

    const RunResult again = run("every.dat", folder, mode, "800000000");
    EXPECT_EQ(0, again.status) << utf8(again.out);
    EXPECT_EQ(first, snapshot(folder)) << mode;

    // Fewer fields taken: the entries keep their names; each that changes is replaced
    // (a new inode, by the rename), each that does not is left alone.
    dir.write("memo.itm", "MEM1\nNAME\nETDY\nTIM\n");
    RunOptions options;
    options.env = {{"TZ", "Asia/Tokyo"}, {"SOURCE_DATE_EPOCH", "764553600"}};
    ASSERT_EQ(
        0, run_lumarin_exe(
               {dir.file("every.dat"), folder, "--" + mode, "/i" + dir.file("memo.itm")}, options)
               .status);
    const auto third = snapshot(folder);
    std::size_t replaced = 0;
    ASSERT_EQ(first.size(), third.size()) << mode;
    for (const auto& [name, seen] : third) {
      const auto before = first.find(name);
      ASSERT_NE(first.end(), before) << name;
      if (before->second.bytes == seen.bytes) {
        EXPECT_EQ(before->second, seen) << name;
      } else {
        EXPECT_NE(before->second.inode, seen.inode) << name;
        ++replaced;
      }
    }
    EXPECT_GT(replaced, 0u) << mode;
    EXPECT_EQ("my own\n", dir.read("out-" + mode + "/mine.txt"));
  }
}

// A file that cannot take its final name: reported, the temporary removed, the others
// written, status 1.
TEST_F(ExportFolderTest, FileThatCannotBeReplacedIsReported) {
  const std::string folder = dir.file("book");
  ASSERT_EQ(0, run("every.dat", folder + "/", "vcard").status);
  const auto files = snapshot(folder);
  const std::string victim = files.begin()->first;
  std::filesystem::remove(folder + "/" + victim);
  std::filesystem::create_directory(folder + "/" + victim);  // a directory in its place
  std::filesystem::remove(folder + "/" + std::next(files.begin())->first);

  const RunResult r = run("every.dat", folder, "vcard");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(message(kMsgTextOpen, folder + "/" + victim) + report(18), r.out);
  const auto after = snapshot(folder);
  EXPECT_EQ(files.size(), after.size());  // the removed one is back, no temporary
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + victim));
}

// A file whose write fails (here past the largest file the process may write) is not
// renamed, and its temporary goes; the others are written.
TEST_F(ExportFolderTest, FileWhoseWriteFailsLeavesNoTemporary) {
  dir.write("memos.dat", crlf(sjis("\"i\",\"MEM1\"\n\"D\",\"短い\"\n\"D\",\"長い\x1F" +
                                   repeat("あ", 2000) + "\"\n\"D\",\"最後\"\n")));
  const RunResult r = run_limited("memos.dat", "notes", "notes");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(std::string(kMsgBufioWrite) + report(3), r.out);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("notes"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"最後.md", "短い.md"}), names);
}

// A calendar file of its own that cannot be written whole goes with its temporary: no
// file of the folder is cut back to a calendar's end; the others are whole calendars.
TEST_F(ExportFolderTest, CalendarWhoseWriteFailsLeavesNoFile) {
  dir.write("plans.dat", crlf(sjis("\"i\",\"ETDY\",\"MEM1\"\n\"D\",\"19940301\",\"短い\"\n"
                                   "\"D\",\"19940302\",\"長い\x1F" +
                                   repeat("あ", 2000) + "\"\n\"D\",\"19940303\",\"最後\"\n")));
  const RunResult r = run_limited("plans.dat", "calendar", "ical");
  EXPECT_EQ(1, r.status);
  EXPECT_BYTES(std::string(kMsgBufioWrite) + report(3), r.out);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("calendar"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(".ics", entry.path().extension().string()) << name;
    const std::string text = read_file(entry.path().string());
    EXPECT_EQ(1u, count_of(text, "BEGIN:VCALENDAR\r\n")) << name;
    EXPECT_EQ(1u, count_of(text, "END:VCALENDAR\r\n")) << name;
    EXPECT_EQ(0u, count_of(text, "あ")) << name;
    ++files;
  }
  EXPECT_EQ(2u, files);
}

// JSON Lines has no form of one file per entry; a folder two levels deep is not made.
TEST_F(ExportFolderTest, FolderRefusals) {
  struct Case {
    std::string text;
    std::string mode;
  };
  std::filesystem::create_directory(dir.file("there"));
  const Case cases[] = {
      {dir.file("there"), "json"},
      {dir.file("new") + "/", "json"},
      {dir.file("a/b") + "/", "vcard"},
      {dir.file("every.dat") + "/", "ical"},
  };
  for (const Case& c : cases) {
    const RunResult r = run("every.dat", c.text, c.mode);
    EXPECT_EQ(1, r.status) << c.text;
    EXPECT_BYTES(message(kMsgTextOpen, c.text), r.out) << c.text;
  }
  EXPECT_FALSE(dir.exists("new"));
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("there")));
}

}  // namespace
