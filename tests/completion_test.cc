// The shell completion, driven as bash drives it: the line is cut into words at blanks
// and at "=" and ":", the completion function runs, and its replies are compared. Each
// case runs with the bash-completion package loaded and without it.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "testutil.h"

namespace {

// Builds a bash script that sources the completion, hands it one command line and reads the
// replies back as a set, so their order and repeats do not count. That set is compared with the
// files of a temporary folder, the installed time zones and one list of long options. The list is
// tied at both ends: what the help prints must be in it, and each of its entries must stand in the
// completion script. The zsh completion is only parsed.
constexpr char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

// Every long option the program has or is getting, as the completion offers them.
const std::set<std::string> kLongOptions = {
    "--utf8",   "--json",    "--vcard",      "--ical",   "--notes",       "--help",  "--version",
    "--items=", "--margin=", "--separator=", "--spaces", "--data-format", "--from=", "--tz="};

// Cuts `line` into COMP_WORDS as readline does, and prints the replies one a line.
constexpr char kDriver[] = R"sh(
line=$1
words=()
for w in $line; do
  while [[ $w == *[=:]* ]]; do
    pre=${w%%[=:]*}
    [[ -n $pre ]] && words+=("$pre")
    words+=("${w:${#pre}:1}")
    w=${w:${#pre}+1}
  done
  [[ -n $w ]] && words+=("$w")
done
[[ $line == *' ' ]] && words+=("")
COMP_WORDS=("${words[@]}")
COMP_CWORD=$((${#words[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
_lumarin lumarin "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)sh";

std::set<std::string> replies(const std::string& line, bool withPackage, const TempDir& dir) {
  // Bash starts in POSIX mode when POSIXLY_CORRECT is in its environment; this restores the usual
  // mode before anything is sourced.
  std::string script = "set +o posix\n";
  if (withPackage) script += std::string("source ") + kBashCompletion + " || exit 9\n";
  script += "source '" + source_dir() + "/completion/lumarin.bash' || exit 9\n";
  script += kDriver;
  RunOptions options;
  options.exe = find_program("bash");
  options.cwd = dir.path();
  options.env["TZDIR"] = "\x01unset";
  // After -c and the script, the next word becomes $0 and the one after it $1, so the line reaches
  // the driver whole, blanks included. Status 9 means a file could not be sourced.
  RunResult r = run_lumarin_exe({"--norc", "-c", script, "bash", line}, options);
  EXPECT_EQ(0, r.status) << line << ": " << r.err;
  std::set<std::string> out;
  std::istringstream in(r.out);
  for (std::string reply; std::getline(in, reply);) {
    // With no replies, printf still prints one blank line; dropping it makes "nothing offered" an
    // empty set.
    if (!reply.empty()) out.insert(reply);
  }
  return out;
}

std::string shown(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& x : s) out += " [" + x + "]";
  return out;
}

}  // namespace

TEST(Completion, OptionsValuesAndFileNames) {
  const std::string bash = find_program("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not on PATH";
  TempDir dir;
  dir.write("data.dat", "");
  dir.write("items.itm", "");
  dir.write("examples/memo.dat", "");
  // Begins like an option, so it must stay out of the replies to "--" and "-", and turn up only
  // after a separate "--".
  dir.write("--odd.dat", "");
  std::set<std::string> shortDash = {"-i", "-s", "-m", "-t", "-d", "-h"};
  std::set<std::string> dash = shortDash;
  dash.insert(kLongOptions.begin(), kLongOptions.end());

  // The cursor stands at the end of the line, and the replies must equal the expected set, so an
  // extra one fails too. "lumarin --from=u" is cut into lumarin, --from, = and u: the current word
  // is "u" and the one before it "=", hence the reply "utf8" without the option's name. A blank at
  // the end adds an empty current word.
  struct Case {
    std::string line;
    std::set<std::string> expected;
  } cases[] = {
      {"lumarin --", kLongOptions},
      {"lumarin -", dash},
      {"lumarin --fr", {"--from="}},
      {"lumarin a.dat b.txt --sp", {"--spaces"}},
      {"lumarin --from=", {"sjis", "utf8", "auto"}},
      {"lumarin --from=u", {"utf8"}},
      {"lumarin --FROM=S", {"sjis"}},
      {"lumarin --from ", {"sjis", "utf8", "auto"}},  // the value as the next word
      {"lumarin --margin=", {}},
      {"lumarin --separator ", {}},
      {"lumarin --items=it", {"items.itm"}},
      {"lumarin --items ex", {"examples"}},  // readline marks it as a folder
      {"lumarin /iit", {"/iitems.itm"}},
      {"lumarin -Iex", {"-Iexamples/"}},
      {"lumarin da", {"data.dat"}},
      {"lumarin data.dat ex", {"examples"}},
      {"lumarin examples/m", {"examples/memo.dat"}},
      {"lumarin -- --o", {"--odd.dat"}},  // after "--" only file names
      {"lumarin --nosuch=", {}},
  };
  // The plain shell goes first, so its cases have run before the package is looked for.
  for (bool withPackage : {false, true}) {
    if (withPackage) {
      SKIP_OR_FAIL_WITHOUT(!read_file(kBashCompletion).empty(), "bash-completion");
    }
    for (const Case& c : cases) {
      EXPECT_EQ(c.expected, replies(c.line, withPackage, dir))
          << "\"" << c.line << "\"" << (withPackage ? " with bash-completion" : "") << ":"
          << shown(replies(c.line, withPackage, dir));
    }
    // "/" is both an option and the root folder.
    const std::set<std::string> slash = replies("lumarin /", withPackage, dir);
    // Checked by membership, not equality, because the folders under the root differ between
    // machines.
    for (const char* want : {"/i", "/s", "/m", "/t", "/d", "/h"}) {
      EXPECT_TRUE(slash.count(want)) << want << shown(slash);
    }
    EXPECT_TRUE(slash.count("/tmp/") || slash.count("/tmp")) << shown(slash);
  }
}

TEST(Completion, ZonesComeFromTheSystemList) {
  const std::string bash = find_program("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not on PATH";
  SKIP_OR_FAIL_WITHOUT(!read_file("/usr/share/zoneinfo/Asia/Tokyo").empty(), "tzdata");
  TempDir dir;
  EXPECT_EQ(std::set<std::string>{"Asia/Tokyo"}, replies("lumarin --tz=Asia/Tok", false, dir));
  EXPECT_EQ(std::set<std::string>{"Asia/Tokyo"}, replies("lumarin --tz Asia/Tok", false, dir));
  const std::set<std::string> all = replies("lumarin --ical --tz=", false, dir);
  // A lower bound, since the number of zones depends on the installed data.
  EXPECT_GT(all.size(), 300u);
  for (const char* zone : {"UTC", "Europe/Paris", "America/New_York", "Japan"}) {
    EXPECT_TRUE(all.count(zone)) << zone;
  }
}

// Every long option that --help lists is offered.
TEST(Completion, OffersEveryOptionTheHelpLists) {
  RunResult r = run_lumarin_exe({"--help"});
  ASSERT_EQ(0, r.status);
  std::set<std::string> listed;
  for (std::size_t i = r.out.find("--"); i != std::string::npos; i = r.out.find("--", i)) {
    std::size_t end = i + 2;
    // Inner hyphens belong to the name and "=" ends it: "--data-format" is taken whole,
    // "--margin=N" as "--margin". A bare "--" leaves end at i + 2 and is not listed.
    while (end < r.out.size() &&
           (std::isalnum(static_cast<unsigned char>(r.out[end])) || r.out[end] == '-')) {
      ++end;
    }
    if (end > i + 2) listed.insert(r.out.substr(i, end - i));
    i = end;
  }
  // Without this, help text with no options would pass the loop below unchecked.
  ASSERT_FALSE(listed.empty());
  for (const std::string& option : listed) {
    EXPECT_TRUE(kLongOptions.count(option) || kLongOptions.count(option + "="))
        << option << " is listed by --help but not completed";
  }
  // The completion's own list is the test's.
  const std::string script = read_file(source_dir() + "/completion/lumarin.bash");
  for (const std::string& option : kLongOptions) {
    // The blank keeps a longer option with the same beginning from counting as a match, so the
    // script needs a blank after each option that takes no "=", even the last in its list.
    EXPECT_NE(std::string::npos, script.find(option + (option.back() == '=' ? "" : " "))) << option;
  }
}

TEST(Completion, ZshCompletionParses) {
  const std::string zsh = find_program("zsh");
  SKIP_OR_FAIL_WITHOUT(!zsh.empty(), "zsh");
  RunOptions options;
  options.exe = zsh;
  // With -n zsh reads the script for syntax without running its commands.
  RunResult r = run_lumarin_exe({"-n", source_dir() + "/completion/_lumarin"}, options);
  EXPECT_EQ(0, r.status) << r.err;
}
