// The headless backend: keys and clicks from a parsed key script, nothing shown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kit/backend_internal.h"
#include "platform/kit/backend_script.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"

namespace {

struct Headless {
  KsScript script{nullptr, 0};
  int pos = 0;
  std::string snapshot_path;
  int has_snapshot = 0;
  int rows = SCR_MAX_ROWS;
  int cols = SCR_MAX_COLS;
  unsigned locks = 0;   // lock keys the script has turned on
};

Headless g_hl;

void hl_max(int* rows, int* cols) {
  *rows = g_hl.rows;
  *cols = g_hl.cols;
}

void hl_show(void) {}

int hl_poll(int, int* key) {
  if (g_hl.pos >= g_hl.script.count) return KIT_POLL_END;
  const KsStep& st = g_hl.script.steps[g_hl.pos++];
  switch (st.kind) {
    case KS_KEY:
      *key = st.key;
      // As the BIOS does: with Caps Lock on, a letter key gives the other case.
      if (g_hl.locks & KB_SHIFT_CAPS_LOCK) {
        int c = st.key & 0xFF;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) *key = st.key ^ 0x20;
      }
      return KIT_POLL_KEY;
    case KS_DUMP:
      kit_snapshot();
      return KIT_POLL_NONE;
    case KS_LOCK:
      g_hl.locks ^= static_cast<unsigned>(st.key);
      return KIT_POLL_NONE;
    case KS_CLICK:
    case KS_RIGHT_CLICK: {
      int b = st.kind == KS_CLICK ? MS_LEFT : MS_RIGHT;
      ms_event_press(b, st.row, st.col);
      ms_event_release(b, st.row, st.col);
      return KIT_POLL_MOUSE;
    }
    default:
      return KIT_POLL_NONE;
  }
}

void hl_bell(void) {}

unsigned hl_locks(void) { return g_hl.locks; }

void hl_stop(void) {
  ks_free(&g_hl.script);
  g_hl.pos = 0;
}

const KitBackendOps kHeadlessOps = {KIT_BACKEND_HEADLESS, hl_max, hl_show, hl_poll, hl_bell,
                                    hl_stop, nullptr, nullptr, hl_locks};

// QUARN_TERM_SIZE=COLSxROWS; a bad value keeps the default.
void read_term_size() {
  const char* v = getenv("QUARN_TERM_SIZE");
  if (!v) return;
  int c = 0, r = 0;
  char tail = 0;
  if (sscanf(v, "%dx%d%c", &c, &r, &tail) == 2 && c >= 80 && r >= 25 && c <= 1000 && r <= 1000) {
    g_hl.cols = c;
    g_hl.rows = r;
  } else {
    fprintf(stderr, "QUARN_TERM_SIZE: expected COLSxROWS (at least 80x25), got \"%s\"\n", v);
  }
}

}  // namespace

int kit_headless_open(const char* script, size_t len, const char* snapshot_path, char* err,
                      size_t err_size) {
  kit_stop();
  KsScript parsed{};
  if (ks_parse(script, len, &parsed, err, err_size) != 0) return -1;
  ks_free(&g_hl.script);
  g_hl.script = parsed;
  g_hl.pos = 0;
  g_hl.locks = 0;
  g_hl.has_snapshot = snapshot_path != nullptr;
  g_hl.snapshot_path = snapshot_path ? snapshot_path : "";
  g_hl.rows = SCR_MAX_ROWS;
  g_hl.cols = SCR_MAX_COLS;
  read_term_size();
  const char* m = getenv("QUARN_MOUSE");
  ms_set_available(m && strcmp(m, "off") == 0 ? 0 : 2);
  kit_set_backend(&kHeadlessOps);
  return 0;
}

const char* kit_headless_snapshot_path(void) {
  return g_hl.has_snapshot ? g_hl.snapshot_path.c_str() : nullptr;
}
