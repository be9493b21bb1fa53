// The exports as real clients take them: khard reads the cards from an address book
// folder, khal imports the calendar, todoman reads the to-dos from a list folder, each in
// a home of its own with the zone pinned.
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "testutil.h"

namespace {

constexpr char kZone[] = "Asia/Tokyo";

// Every "BEGIN:NAME" ... "END:NAME" block of an export, CR LF included.
std::vector<std::string> components(const std::string& text, const std::string& name) {
  std::vector<std::string> found;
  const std::string begin = "BEGIN:" + name + "\r\n";
  const std::string end = "END:" + name + "\r\n";
  for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
    const std::size_t stop = text.find(end, at);
    if (stop == std::string::npos) break;
    found.push_back(text.substr(at, stop + end.size() - at));
    at = stop;
  }
  return found;
}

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
  const std::vector<std::string> cards = components(export_every("vcard"), "VCARD");
  ASSERT_EQ(3u, cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    dir.write("home/book/" + std::to_string(i) + ".vcf", cards[i]);
  }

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
  const std::string calendar = export_every("ical");
  const std::string head = calendar.substr(0, calendar.find("BEGIN:V", 1));
  // One to-do per file in its list folder.
  const std::vector<std::string> todos = components(calendar, "VTODO");
  ASSERT_EQ(4u, todos.size());
  for (std::size_t i = 0; i < todos.size(); ++i) {
    dir.write("home/tasks/todo/" + std::to_string(i) + ".ics",
              head + todos[i] + "END:VCALENDAR\r\n");
  }
  // The ids are todoman's own; the rest is completion, priority marks, due date, summary.
  const std::string listed =
      std::regex_replace(client("todoman", {"list", "--status", "ANY"}),
                         std::regex(R"(^(\[.\]) \d+ )", std::regex::multiline), "$1 ");
  // PRIORITY 1 to 4 is high (!!!), 5 medium (!!), 6 to 9 low (!).
  EXPECT_UTF8(sorted_lines("[X] !!! 1994-04-10 見積書を送る \n"
                           "[ ] ! 1994-04-20 買い物 \n"
                           "[ ]  (no due date) 電話 \n"
                           "[ ] !!! (no due date) 手紙 \n"),
              sorted_lines(listed));
}

}  // namespace
