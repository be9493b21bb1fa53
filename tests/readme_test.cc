// The README's command lines run as written: each indented line that starts lumarin or
// python3 (those of the install walk-through are the install test's), in the order it
// shows them, in a folder that holds the examples, with the built program on PATH and the
// folder as a home with the usual places for contacts, calendars and notes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/cmdline.h"
#include "testutil.h"

namespace {

std::vector<std::string> readme_commands() {
  std::istringstream readme(read_file(source_dir() + "/README.md"));
  std::vector<std::string> commands;
  for (std::string line; std::getline(readme, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start < 4) continue;
    const std::string command = line.substr(start);
    const bool ours = command.rfind("lumarin ", 0) == 0 || command.rfind("python3 ", 0) == 0;
    // The synopsis, and the install walk-through's conversions.
    if (!ours || command.find("DATA-FILE") != std::string::npos ||
        command.find("&& cmp") != std::string::npos) {
      continue;
    }
    commands.push_back(command);
  }
  return commands;
}

// The arguments of `command` that name a folder for the exports, "~/" made the home.
std::vector<std::string> folder_arguments(const std::string& command, const std::string& home) {
  std::istringstream words(command);
  std::vector<std::string> folders;
  for (std::string word; words >> word;) {
    if (word.size() < 2 || word.back() != '/') continue;
    if (word.rfind("~/", 0) == 0) word = home + word.substr(1);
    folders.push_back(word);
  }
  return folders;
}

TEST(Readme, CommandLinesRunAsWritten) {
  TempDir dir;
  ASSERT_EQ(0, ::symlink((source_dir() + "/examples").c_str(), dir.file("examples").c_str()));
  for (const char* place : {".local/share/contacts", ".local/share/calendars", "Notes"}) {
    std::filesystem::create_directories(dir.file(place));
  }
  const std::string bin = std::filesystem::path(lumarin_exe()).parent_path().string();
  const std::vector<std::string> commands = readme_commands();
  bool jsonExample = false;
  const bool python = !find_program("python3").empty();
  // Without Python the scripts' example cannot run: skipped here, a failure under CI.
  if (!python && std::getenv("CI") != nullptr) ADD_FAILURE() << "python3 is not installed";
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    if (!python && command.rfind("python3 ", 0) == 0) {
      jsonExample = true;
      continue;
    }
    RunOptions options;
    options.exe = "/bin/sh";
    options.cwd = dir.path();
    options.env["PATH"] = bin + ":/usr/bin:/bin";
    options.env["HOME"] = dir.path();
    RunResult r = run_lumarin_exe({"-c", command}, options);
    EXPECT_EQ(0, r.status) << r.err;
    for (const std::string& folder : folder_arguments(command, dir.path())) {
      const bool filled =
          std::filesystem::is_directory(folder) && !std::filesystem::is_empty(folder);
      EXPECT_TRUE(filled) << folder;
    }
    if (command.find("json.loads") != std::string::npos) {
      jsonExample = true;
      EXPECT_EQ("03-0000-0001\n06-0000-0003\n", r.out);
    }
  }
  EXPECT_TRUE(jsonExample) << "the README's JSON example was not found";
  EXPECT_GE(commands.size(), 5u);
}

// Every long option of the command line's table is in the README's table of options.
TEST(Readme, ListsEveryLongOption) {
  const std::string readme = read_file(source_dir() + "/README.md");
  const std::size_t table = readme.find("| Option | Effect |");
  ASSERT_NE(std::string::npos, table);
  const std::string options = readme.substr(table, readme.find("\n\n", table) - table);
  for (const std::string& name : long_option_names()) {
    EXPECT_NE(std::string::npos, options.find("`--" + name)) << "--" << name;
  }
}

}  // namespace
