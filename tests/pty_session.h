// A shared harness for runs on a pseudo-terminal: a program (lumarin itself, or a shell
// with job control that runs it) on a new terminal, keys typed on it, its screen read, and
// a FIFO as data file so that the test decides when each line arrives. Every wait is a
// bounded poll of a condition, never a fixed sleep.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// How long any one condition is waited for before the test fails.
inline constexpr std::chrono::milliseconds kPtyWait{10000};

// Polls `condition` every millisecond or so until it holds (true) or `timeout` passes (false).
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = kPtyWait);

// The state letter of a process in /proc ('S' sleeping, 'T' stopped, 'R', 'Z'...), or 0
// when it is gone.
char process_state(pid_t pid);
// The first child of `parent` (a shell's job), or -1.
pid_t first_child(pid_t parent);

class PtySession {
 public:
  PtySession() = default;
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts argv (argv[0] a path) on a new pseudo-terminal, as the session leader that owns
  // it, in `cwd`, with `env` set on top of the test's environment. False when it failed.
  bool start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::map<std::string, std::string>& env = {});
  pid_t pid() const { return pid_; }

  // Keys typed on the terminal.
  void type(const std::string& keys);
  // Keys typed on a terminal in no-echo mode, waited for until they are in its input queue
  // (the terminal hands them on a moment later), for a program that reads them later.
  bool type_queued(const std::string& keys);
  // Reads what the terminal shows until `text` has appeared after `from` (an offset in
  // output()); false when it did not within the bounded wait.
  bool wait_for_output(const std::string& text, std::size_t from = 0);
  // Everything the terminal has shown so far.
  const std::string& output() const { return output_; }

  // The terminal's current modes.
  struct termios modes() const;
  // c_lflag's ICANON and ECHO bits.
  tcflag_t echo_modes() const { return modes().c_lflag & (ICANON | ECHO); }

  // Waits for the program to end, reading the rest of what it shows. The status is the
  // exit status, or 128 + the signal that ended it; -1 when it did not end in time.
  int wait_exit();

 private:
  void drain(int waitMs);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // opened by the test to look into the input queue
  std::string output_;
};

// The writing end of a FIFO that a run reads as its data file.
class FifoFeed {
 public:
  explicit FifoFeed(std::string path);
  ~FifoFeed();
  FifoFeed(const FifoFeed&) = delete;
  FifoFeed& operator=(const FifoFeed&) = delete;

  // Opens the writing end once the reader has opened the FIFO; false if it never did.
  bool connect();
  // Writes `lines` and waits until the reader has taken them all.
  bool feed(const std::string& lines);
  // Writes `bytes` without waiting for the reader; false when the reader has gone.
  bool write(const std::string& bytes);
  // Ends the data (end of file for the reader).
  void close();

 private:
  std::string path_;
  int fd_ = -1;
};

// A shell with job control on a new pseudo-terminal: `shell` is "bash" or "dash"; HOME is
// a fresh folder and the prompt a fixed marker, so that what the shell reads and shows is
// the test's alone.
class JobShell {
 public:
  static constexpr const char* kPrompt = "PROMPT> ";

  // False when the shell cannot be run here.
  bool start(const std::string& shell, const std::string& cwd, const std::string& home);
  PtySession& pty() { return pty_; }
  // Types `command` and a line feed.
  void run(const std::string& command);
  // Waits for the next prompt after `from`.
  bool wait_prompt(std::size_t from);
  // The job the shell started (its first child), waited for; -1 when none came.
  pid_t wait_job();

 private:
  PtySession pty_;
};
