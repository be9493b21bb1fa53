// The exports as real clients take them: khard reads the cards from an address book
// folder, khal the calendar folder and an imported file, todoman the to-dos from a list
// folder, abook the cards, each in a home of its own with the zone pinned; a CardDAV and
// CalDAV server takes every file of the folders.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "testutil.h"

namespace {

constexpr char kZone[] = "Asia/Tokyo";

std::string sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

class ExportClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("every.dat", every_tag_data());
    dir.write("home/.keep", "");
  }

  // lumarin's export of the data file with every tag.
  std::string export_every(const std::string& mode) {
    RunOptions options;
    options.env = {{"TZ", kZone}};
    const RunResult run =
        run_lumarin_exe({dir.file("every.dat"), dir.file("out." + mode), "--" + mode}, options);
    EXPECT_EQ(0, run.status);
    return dir.read("out." + mode);
  }

  // The same into a folder, one file per entry.
  void export_folder(const std::string& mode, const std::string& folder,
                     const std::vector<std::string>& more = {}) {
    RunOptions options;
    options.env = {{"TZ", kZone}};
    std::vector<std::string> args = {dir.file("every.dat"), dir.file(folder) + "/", "--" + mode};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult run = run_lumarin_exe(args, options);
    EXPECT_EQ(0, run.status) << utf8(run.out);
  }

  // Runs a client in the temporary home; its output, or the failure with its message.
  std::string client(const std::string& program, const std::vector<std::string>& args) {
    RunOptions options;
    options.exe = find_program(program);
    options.env = {{"HOME", dir.file("home")},
                   {"TZ", kZone},
                   {"LC_ALL", "C.UTF-8"},
                   {"XDG_CONFIG_HOME", dir.file("home/.config")},
                   {"XDG_DATA_HOME", dir.file("home/.local/share")},
                   {"XDG_CACHE_HOME", dir.file("home/.cache")}};
    const RunResult run = run_lumarin_exe(args, options);
    EXPECT_EQ(0, run.status) << program << ": " << run.out << run.err;
    return run.out;
  }

  TempDir dir;
};

TEST_F(ExportClientTest, KhardListsTheNamesAndNumbers) {
  SKIP_OR_FAIL_WITHOUT(!find_program("khard").empty(), "khard");
  dir.write("home/.config/khard/khard.conf",
            "[addressbooks]\n[[book]]\npath = " + dir.file("home/book") +
                "\n[contact table]\ndisplay = formatted_name\n");
  // One card per file, as a synced address book folder holds them.
  export_folder("vcard", "home/book");

  std::string names;
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(client("khard", {"list", "--parsable"}));
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }()) {
    // uid TAB name TAB address book
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    names += line.substr(first + 1, second - first - 1) + "\n";
  }
  EXPECT_UTF8(sorted_lines("見本　花子\n見本商事\n12345678\n"), sorted_lines(names));
  EXPECT_UTF8(sorted_lines("03-0000-0001\t見本　花子\tHOME, VOICE\n"
                           "090-0000-0000\t見本　花子\tCELL\n"
                           "03-0000-0002\t見本　花子\tFAX\n"
                           "03-1111-1111\t見本商事\tWORK, VOICE\n"
                           "12345678\t12345678\tHOME, VOICE\n"),
              sorted_lines(client("khard", {"phone", "--parsable"})));
}

TEST_F(ExportClientTest, KhalShowsTheEventsAtTheirWallClockTimes) {
  SKIP_OR_FAIL_WITHOUT(!find_program("khal").empty(), "khal");
  dir.write("home/.config/khal/config",
            "[calendars]\n[[home]]\npath = " + dir.file("home/calendar") +
                "\ntype = calendar\n"
                "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                "longdatetimeformat = %Y-%m-%d %H:%M\n"
                "local_timezone = Asia/Tokyo\ndefault_timezone = Asia/Tokyo\n");
  dir.write("home/calendar/.keep", "");
  export_every("ical");
  client("khal", {"import", "--batch", "-a", "home", dir.file("out.ical")});
  EXPECT_UTF8(
      "1994-03-02 1994-03-02 休み \n"
      "1994-03-12 15:00 1994-03-12 16:00 逆さま \n"
      "1994-03-25 10:00 1994-03-25 11:30 打ち合わせ  ⏰\n"
      "1994-04-01 1994-04-01 歯医者  ⏰\n",
      client("khal", {"list", "--day-format", "", "--format",
                      "{start} {end} {title} {alarm-symbol}", "1994-03-01", "60d"}));
}

TEST_F(ExportClientTest, TodomanShowsDueDatesPrioritiesAndCompletion) {
  SKIP_OR_FAIL_WITHOUT(!find_program("todoman").empty(), "todoman");
  dir.write("home/.config/todoman/config.py",
            "path = \"" + dir.file("home/tasks") +
                "/*\"\n"
                "date_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\ndefault_list = \"todo\"\n");
  // The calendar's folder as the list: todoman takes the to-dos of it and leaves the rest.
  dir.write("home/tasks/.keep", "");
  export_folder("ical", "home/tasks/todo");
  // The ids are todoman's own; the rest is completion, priority marks, due date, summary.
  const std::string listed =
      std::regex_replace(client("todoman", {"list", "--status", "ANY"}),
                         std::regex(R"(^(\[.\]) \d+ )", std::regex::multiline), "$1 ");
  // An entry without memo text has its kind and due date as its title.
  // PRIORITY 1 to 4 is high (!!!), 5 medium (!!), 6 to 9 low (!).
  EXPECT_UTF8(sorted_lines("[X] !!! 1994-04-10 見積書を送る \n"
                           "[ ] ! 1994-04-20 買い物 \n"
                           "[ ]  (no due date) 電話 \n"
                           "[ ] !!! (no due date) 手紙 \n"),
              sorted_lines(listed));
}

// khal reads the calendar folder itself: events at their wall-clock times, an entry of
// several days to the end of its last, titles of entries without memo text.
TEST_F(ExportClientTest, KhalReadsTheCalendarFolder) {
  SKIP_OR_FAIL_WITHOUT(!find_program("khal").empty(), "khal");
  dir.write("home/.config/khal/config",
            "[calendars]\n[[home]]\npath = " + dir.file("home/calendar") +
                "\ntype = calendar\n"
                "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                "longdatetimeformat = %Y-%m-%d %H:%M\n"
                "local_timezone = Asia/Tokyo\ndefault_timezone = Asia/Tokyo\n");
  std::string data = every_tag_data();
  data +=
      crlf(sjis("\"i\",\"ETDY\",\"TIM1\",\"TIM2\",\"MEM1\"\n"
                "\"D\",\"19940410\",\"19940410\",\"19940412\",\"旅行\"\n"
                "\"D\",\"19940501\",\"199405011400\",,\n"));
  dir.write("every.dat", data);
  // In UTC from Tokyo: khal shows the same wall-clock times.
  export_folder("ical", "home/calendar", {"--tz=Asia/Tokyo"});
  EXPECT_UTF8(
      "1994-03-02 1994-03-02 休み \n"
      "1994-03-12 15:00 1994-03-12 16:00 逆さま \n"
      "1994-03-25 10:00 1994-03-25 11:30 打ち合わせ  ⏰\n"
      "1994-04-01 1994-04-01 歯医者  ⏰\n"
      // Shown on each of its three days.
      "1994-04-10 1994-04-12 旅行 \n"
      "1994-04-10 1994-04-12 旅行 \n"
      "1994-04-10 1994-04-12 旅行 \n"
      "1994-05-01 14:00 1994-05-01 15:00 予定 1994/05/01 14:00 \n",
      client("khal", {"list", "--day-format", "", "--format",
                      "{start} {end} {title} {alarm-symbol}", "1994-03-01", "90d"}));
}

// abook keeps every number by its type: home, work, mobile and fax.
TEST_F(ExportClientTest, AbookKeepsEveryNumber) {
  SKIP_OR_FAIL_WITHOUT(!find_program("abook").empty(), "abook");
  export_every("vcard");
  const std::string converted = client("abook", {"--convert", "--informat", "vcard", "--infile",
                                                 dir.file("out.vcard"), "--outformat", "abook"});
  std::string numbers;
  std::istringstream in(converted);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("name=", 0) == 0 || line.find("phone=") != std::string::npos ||
        line.rfind("mobile=", 0) == 0 || line.rfind("fax=", 0) == 0 ||
        line.rfind("state=", 0) == 0 || line.rfind("zip=", 0) == 0) {
      numbers += line + "\n";
    }
  }
  EXPECT_UTF8(
      "name=見本　花子\n"
      "state=東京都\n"
      "zip=150-0001\n"
      "phone=03-0000-0001\n"
      "fax=03-0000-0002\n"
      "mobile=090-0000-0000\n"
      "name=見本商事\n"
      "workphone=03-1111-1111\n"
      "name=12345678\n"
      "phone=12345678\n",
      numbers);
}

// A CardDAV and CalDAV server that the test starts on 127.0.0.1 takes every file of the
// folders as a new item and gives it back as it was; in UTC from Tokyo, a range query in
// UTC finds the 10:00 meeting between 01:00Z and 02:00Z.
TEST_F(ExportClientTest, ServerTakesEveryFileOfTheFolders) {
  SKIP_OR_FAIL_WITHOUT(python_has({"radicale", "vobject"}), "radicale");
  export_folder("vcard", "book");
  export_folder("ical", "calendar", {"--tz=Asia/Tokyo"});
  std::string meeting;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("calendar"))) {
    if (read_file(entry.path().string()).find("SUMMARY:打ち合わせ") != std::string::npos) {
      meeting = entry.path().stem().string();
    }
  }
  RunOptions options;
  options.exe = kSystemPython;
  const RunResult run = run_lumarin_exe(
      {source_dir() + "/tests/dav_roundtrip.py", dir.file("storage"), dir.file("book"),
       dir.file("calendar"), "--range", "19940325T010000Z", "19940325T020000Z"},
      options);
  EXPECT_EQ(0, run.status) << run.out << run.err;
  EXPECT_EQ("vcf 3 put and read back\nics 15 put and read back\nin range: " + meeting + "\n",
            run.out);
}

}  // namespace
