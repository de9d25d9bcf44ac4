// Backend core: choosing and starting a backend, snapshots, the exit path of a
// used-up key script, and the screen as text.
#include "platform/kit/kit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/machine.h"
#include "platform/kit/backend_internal.h"
#include "platform/kit/cp437.h"
#include "platform/kit/screen.h"

namespace {

struct Core {
  const KitBackendOps* ops = nullptr;
  KitExitFn exit_fn = nullptr;
  int final_taken = 0;
  int atexit_set = 0;
};

Core g_core;

void bell_hook(void*) { kit_bell(); }

// A run that ends without the exit routine (exit() from anywhere) still leaves
// its last screen in the snapshot file.
void at_exit_snapshot() { kit_final_snapshot(); }

// Reads a whole host file into out; false when it cannot be read.
bool read_file(const char* path, std::string* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > (64u << 20)) break;  // a key script is never that long
  }
  close(fd);
  return true;
}

// Screen rows as UTF-8; trailing blanks are cut when trim is set.
std::string screen_utf8(bool trim) {
  std::string s;
  int rows = scr_rows(), cols = scr_cols();
  for (int r = 0; r < rows; ++r) {
    size_t line_start = s.size();
    size_t keep = s.size();
    for (int c = 0; c < cols; ++c) {
      char u[4];
      uint8_t ch = scr_get_cell(r, c).ch;
      int n = cp437_to_utf8(ch, u);
      s.append(u, static_cast<size_t>(n));
      if (ch != ' ' && ch != 0) keep = s.size();
    }
    if (trim) s.resize(keep > line_start ? keep : line_start);
    s.push_back('\n');
  }
  return s;
}

}  // namespace

int kit_start(void) {
  machine_set_bell_hook(bell_hook, nullptr);
  const char* keys = getenv("QUARN_KEYS");
  if (keys && *keys) {
    std::string text;
    if (!read_file(keys, &text)) {
      fprintf(stderr, "QUARN_KEYS: cannot read key script %s\n", keys);
      exit(KIT_EXIT_BAD_SCRIPT);
    }
    char err[200];
    const char* snap = getenv("QUARN_SCREEN");
    if (kit_headless_open(text.data(), text.size(), snap && *snap ? snap : nullptr, err,
                          sizeof err) != 0) {
      fprintf(stderr, "QUARN_KEYS %s: %s\n", keys, err);
      exit(KIT_EXIT_BAD_SCRIPT);
    }
    kit_console_attach(true);
    return 0;
  }
  char err[200];
  if (kit_terminal_open(err, sizeof err) != 0) {
    fprintf(stderr, "%s\n", err);
    return -1;
  }
  kit_console_attach(true);
  return 0;
}

int kit_start_headless(const char* script, size_t len, const char* snapshot_path, char* err,
                       size_t err_size) {
  machine_set_bell_hook(bell_hook, nullptr);
  int rc = kit_headless_open(script, len, snapshot_path, err, err_size);
  if (rc == 0) kit_console_attach(true);
  return rc;
}

void kit_stop(void) {
  kit_console_attach(false);
  const KitBackendOps* ops = g_core.ops;
  g_core.ops = nullptr;
  if (ops && ops->stop) ops->stop();
}

int kit_backend(void) { return g_core.ops ? g_core.ops->kind : KIT_BACKEND_NONE; }

void kit_set_backend(const KitBackendOps* ops) {
  g_core.ops = ops;
  g_core.final_taken = 0;
  if (ops && ops->kind == KIT_BACKEND_HEADLESS && !g_core.atexit_set) {
    g_core.atexit_set = 1;
    atexit(at_exit_snapshot);
  }
}

const KitBackendOps* kit_get_backend(void) { return g_core.ops; }

void kit_refresh(void) {
  if (g_core.ops && g_core.ops->show) g_core.ops->show();
}

void kit_suspend(void) {
  if (g_core.ops && g_core.ops->suspend) g_core.ops->suspend();
}

void kit_resume(void) {
  if (g_core.ops && g_core.ops->resume) g_core.ops->resume();
}

void kit_bell(void) {
  if (g_core.ops && g_core.ops->bell) g_core.ops->bell();
}

void kit_snapshot(void) {
  const char* path = kit_headless_snapshot_path();
  if (kit_backend() != KIT_BACKEND_HEADLESS || !path) return;
  std::string s = screen_utf8(true);
  s.append(static_cast<size_t>(scr_cols()), '=');
  s.push_back('\n');
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void kit_final_snapshot(void) {
  if (g_core.final_taken || kit_backend() != KIT_BACKEND_HEADLESS) return;
  g_core.final_taken = 1;
  kit_snapshot();
}

void kit_set_exit_callback(KitExitFn fn) { g_core.exit_fn = fn; }

namespace {

volatile sig_atomic_t g_terminate_signal = 0;
KitTerminateFn g_terminate_fn = nullptr;

extern "C" void on_terminate_signal(int sig) { g_terminate_signal = sig; }

}  // namespace

void kit_set_terminate_handler(KitTerminateFn fn) {
  g_terminate_fn = fn;
  for (int sig : {SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = fn ? on_terminate_signal : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void kit_check_terminate(void) {
  int sig = g_terminate_signal;
  if (sig == 0 || !g_terminate_fn) return;
  g_terminate_signal = 0;
  g_terminate_fn(sig);
}

void kit_script_exhausted(void) {
  kit_final_snapshot();
  fputs("key script exhausted\n", stderr);
  fflush(stderr);
  if (g_core.exit_fn) {
    g_core.exit_fn(KIT_EXIT_SCRIPT_DONE);
    return;
  }
  exit(KIT_EXIT_SCRIPT_DONE);
}

size_t kit_screen_text(char* buf, size_t size) {
  std::string s = screen_utf8(false);
  if (buf && size > 0) {
    size_t n = s.size() < size ? s.size() : size - 1;
    memcpy(buf, s.data(), n);
    buf[n] = '\0';
  }
  return s.size() < size ? s.size() : s.size() + 1;
}
