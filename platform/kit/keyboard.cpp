// The keyboard: type-ahead buffer, hot keys, idle function, wait hook, and the
// key and event waits over the active backend.
#include "platform/kit/keyboard.h"

#include <array>

#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"

namespace {

struct HotKey {
  int key = 0;
  KbHotKeyFn fn = nullptr;
  int running = 0;
};

struct Keyboard {
  std::array<int, KB_BUFFER_MAX> buf{};
  int head = 0;   // index of the oldest key
  int count = 0;
  std::array<HotKey, KB_HOTKEY_MAX> hot{};
  KbIdleFn idle = nullptr;
  KbWaitHook hook = nullptr;
  void* hook_ctx = nullptr;
  int insert = 0;
};

Keyboard g_kb;

// Poll interval while waiting: the idle function runs between polls.
constexpr int kPollMs = 100;

int pop() {
  int k = g_kb.buf[static_cast<size_t>(g_kb.head)];
  g_kb.head = (g_kb.head + 1) % KB_BUFFER_MAX;
  --g_kb.count;
  return k;
}

void push_front(int key) {
  if (g_kb.count >= KB_BUFFER_MAX) return;
  g_kb.head = (g_kb.head + KB_BUFFER_MAX - 1) % KB_BUFFER_MAX;
  g_kb.buf[static_cast<size_t>(g_kb.head)] = key;
  ++g_kb.count;
}

HotKey* hot_of(int key) {
  for (auto& h : g_kb.hot)
    if (h.fn && h.key == key) return &h;
  return nullptr;
}

// Runs key's hot function when it has one that is not already running.
bool run_hot(int key) {
  HotKey* h = hot_of(key);
  if (!h || h->running) return false;
  KbHotKeyFn fn = h->fn;
  h->running = 1;
  fn(key);
  // The binding may have moved or gone while fn ran: look it up again.
  for (auto& x : g_kb.hot)
    if (x.key == key) x.running = 0;
  return true;
}

// One poll of the backend. Returns KIT_POLL_*; a key lands in *key.
int poll_backend(int wait_ms, int* key) {
  const KitBackendOps* be = kit_get_backend();
  if (!be || !be->poll) return KIT_POLL_END;
  return be->poll(wait_ms, key);
}

void show() {
  const KitBackendOps* be = kit_get_backend();
  if (be && be->show) be->show();
}

void begin_wait() {
  if (g_kb.hook) g_kb.hook(g_kb.hook_ctx);
  show();
}

// Waits for one event; with `hot` keys are checked for hot keys. want_mouse
// makes button presses end the wait too.
void wait_event(KbEvent* ev, bool want_mouse, bool hot = true) {
  bool began = false;
  for (;;) {
    kit_check_terminate();
    if (g_kb.count > 0) {
      int k = pop();
      if (hot && run_hot(k)) continue;
      *ev = KbEvent{KB_EVENT_KEY, k, 0, 0, 0};
      return;
    }
    if (want_mouse) {
      int b = 0, r = 0, c = 0;
      if (ms_take_press(&b, &r, &c)) {
        *ev = KbEvent{KB_EVENT_MOUSE, 0, b, r, c};
        return;
      }
    }
    if (!began) {
      begin_wait();
      began = true;
    }
    int key = 0;
    int got = poll_backend(kPollMs, &key);
    if (got == KIT_POLL_KEY) {
      if (hot && run_hot(key)) {
        began = false;
        continue;
      }
      *ev = KbEvent{KB_EVENT_KEY, key, 0, 0, 0};
      return;
    }
    if (got == KIT_POLL_END) {
      kit_script_exhausted();
      // The exit callback came back: give the modal loops an Esc to unwind on.
      *ev = KbEvent{KB_EVENT_KEY, KEY_ESC, 0, 0, 0};
      return;
    }
    if (got == KIT_POLL_NONE && g_kb.idle) {
      g_kb.idle();
      show();
    }
  }
}

}  // namespace

int kb_code_of_char(uint8_t ch) {
  // Scan codes of the US keyboard by character, for the printable ASCII range.
  static const uint8_t kScan[95] = {
      0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34,
      0x35,                                                              // ' '..'/'
      0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,        // '0'..'9'
      0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                          // ':'..'@'
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // 'A'..'Z'
      0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                // '['..'`'
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // 'a'..'z'
      0x1A, 0x2B, 0x1B, 0x29,                                            // '{'..'~'
  };
  switch (ch) {
    case 8: return KEY_BS;
    case 9: return KEY_TAB;
    case 13: return KEY_ENTER;
    case 27: return KEY_ESC;
    default: break;
  }
  if (ch >= 1 && ch <= 26) {
    return (kScan['A' + ch - 1 - 32] << 8) | ch;
  }
  if (ch >= 32 && ch < 127) return (kScan[ch - 32] << 8) | ch;
  return ch;
}

int kb_wait(void) {
  KbEvent ev{};
  wait_event(&ev, false);
  return ev.key;
}

int kb_wait_plain(void) {
  KbEvent ev{};
  wait_event(&ev, false, false);
  return ev.key;
}

void kb_wait_event(KbEvent* event) { wait_event(event, ms_present() && ms_visible()); }

int kb_test(void) {
  kit_check_terminate();
  for (;;) {
    if (g_kb.count > 0) {
      int k = g_kb.buf[static_cast<size_t>(g_kb.head)];
      if (hot_of(k) && !hot_of(k)->running) {
        pop();
        run_hot(k);
        continue;
      }
      return k;
    }
    int key = 0;
    int got = poll_backend(0, &key);
    if (got == KIT_POLL_KEY) {
      push_front(key);
      continue;
    }
    if (got == KIT_POLL_MOUSE) continue;
    return 0;
  }
}

int kb_get_if_any(void) {
  if (kb_test() == 0) return 0;
  return pop();
}

int kb_push(int key) {
  if (g_kb.count >= KB_BUFFER_MAX) return -1;
  g_kb.buf[static_cast<size_t>((g_kb.head + g_kb.count) % KB_BUFFER_MAX)] = key;
  ++g_kb.count;
  return 0;
}

int kb_push_text(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p)
    if (kb_push(kb_code_of_char(static_cast<uint8_t>(*p))) != 0) return -1;
  return 0;
}

void kb_clear(void) {
  g_kb.head = 0;
  g_kb.count = 0;
}

int kb_pending(void) { return g_kb.count; }

int kb_hotkey_set(int key, KbHotKeyFn fn) {
  if (!fn) {
    kb_hotkey_clear(key);
    return 0;
  }
  if (HotKey* h = hot_of(key)) {
    h->fn = fn;
    return 0;
  }
  for (auto& h : g_kb.hot) {
    if (!h.fn) {
      h = HotKey{key, fn, 0};
      return 0;
    }
  }
  return -1;
}

void kb_hotkey_clear(int key) {
  for (auto& h : g_kb.hot)
    if (h.fn && h.key == key) h = HotKey{};
}

KbHotKeyFn kb_hotkey_get(int key) {
  HotKey* h = hot_of(key);
  return h ? h->fn : nullptr;
}

KbIdleFn kb_set_idle(KbIdleFn fn) {
  KbIdleFn old = g_kb.idle;
  g_kb.idle = fn;
  return old;
}

void kb_run_idle(void) {
  if (g_kb.idle) g_kb.idle();
}

void kb_set_wait_hook(KbWaitHook hook, void* context) {
  g_kb.hook = hook;
  g_kb.hook_ctx = context;
}

unsigned kb_shift_state(void) {
  const KitBackendOps* be = kit_get_backend();
  unsigned locks = be && be->lock_state ? be->lock_state() : 0u;
  locks &= KB_SHIFT_SCROLL_LOCK | KB_SHIFT_NUM_LOCK | KB_SHIFT_CAPS_LOCK;
  return locks | (g_kb.insert ? KB_SHIFT_INSERT : 0u);
}

void kb_set_insert(int on) { g_kb.insert = on ? 1 : 0; }
