// A real terminal for tests: a program runs in a tmux pane of fixed size on a
// private tmux server; the test reads the pane back, types keys into it and
// compares the terminal modes from before the program started and after it ended.
#pragma once

#include <string>

class TmuxSession {
 public:
  // Makes the session's folder (dir()); the tmux server starts with start().
  TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession();

  // Whether tmux can be used here (tests skip when it cannot).
  static bool available();
  // Starts `command` (a shell command line) in a cols x rows pane, with `stty -g`
  // written to dir()/before and dir()/after around it and "EXIT=<status>" shown
  // when it ends. Returns false when the session could not be made.
  bool start(const std::string& command, int cols = 80, int rows = 25);

  // The pane as text (with colour escapes when `colours`).
  std::string pane(bool colours = false) const;
  // Polls the pane until it shows text; about ten seconds at most.
  bool wait_for(const std::string& text) const;
  // Keys in tmux's send-keys names ("F1", "C-Left", "a"); literal bytes.
  void send(const std::string& keys) const;
  void send_literal(const std::string& bytes) const;

  const std::string& dir() const { return dir_; }
  std::string slurp(const std::string& name) const;
  // The output of a shell command.
  static std::string run(const std::string& cmd);

 private:
  std::string tmux(const std::string& args) const;
  std::string dir_, socket_;
};
