#include "tests/e2e/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

std::string TmuxSession::run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool TmuxSession::available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession() {
  char tmpl[] = "/tmp/quarn_tmux_XXXXXX";
  if (mkdtemp(tmpl)) dir_ = tmpl;
  static int sessions = 0;
  socket_ = "quarn_" + std::to_string(getpid()) + "_" + std::to_string(++sessions);
}

TmuxSession::~TmuxSession() {
  if (!socket_.empty()) run(tmux("kill-server") + " 2>/dev/null");
  if (!dir_.empty()) run("rm -rf '" + dir_ + "'");
}

std::string TmuxSession::tmux(const std::string& args) const {
  return "tmux -L " + socket_ + " -f '" + dir_ + "/tmux.conf' " + args;
}

bool TmuxSession::start(const std::string& command, int cols, int rows) {
  if (dir_.empty()) return false;
  std::ofstream(dir_ + "/tmux.conf") << "set -g default-terminal tmux-256color\n"
                                      << "set -g escape-time 0\n";
  std::ofstream(dir_ + "/run.sh") << "stty -g > " << dir_ << "/before; " << command
                                  << "; code=$?; stty -g > " << dir_
                                  << "/after; echo EXIT=$code; exec sleep 600\n";
  std::string cmd = tmux("new-session -d -x " + std::to_string(cols) + " -y " +
                         std::to_string(rows) + " -s main 'sh " + dir_ + "/run.sh'");
  return std::system(cmd.c_str()) == 0;
}

std::string TmuxSession::pane(bool colours) const {
  return run(tmux(colours ? "capture-pane -e -p -t main" : "capture-pane -p -t main"));
}

bool TmuxSession::wait_for(const std::string& text) const {
  for (int i = 0; i < 400; ++i) {
    if (pane().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

void TmuxSession::send(const std::string& keys) const { run(tmux("send-keys -t main " + keys)); }

void TmuxSession::send_literal(const std::string& bytes) const {
  run(tmux("send-keys -t main -l \"" + bytes + "\""));
}

std::string TmuxSession::slurp(const std::string& name) const {
  std::ifstream f(dir_ + "/" + name);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
