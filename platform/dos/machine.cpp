// The machine profile, the far-heap budget, the tick clock and the speaker.
#include "platform/dos/machine.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/dos/ascii_case.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr size_t kFarHeader = 16;  // a DOS memory arena header is one paragraph

struct MachineState {
  MachineProfile profile;
  // Clock: a tick count anchored at a clock reading.
  bool has_clock = false;
  MachineClock clock{};
  bool anchored = false;
  uint64_t anchor_ns = 0;
  uint32_t anchor_ticks = 0;
  // Speaker.
  std::array<MachineTone, MACHINE_TONE_LOG> log{};
  size_t log_next = 0;   // where the next tone goes
  size_t log_count = 0;  // tones held (at most MACHINE_TONE_LOG)
  void (*bell)(void*) = nullptr;
  void* bell_ctx = nullptr;
  bool toned = false;
  uint64_t last_tone_end_ns = 0;
};

MachineState& st() {
  static MachineState s;
  return s;
}

uint64_t host_now_ns(void*) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * kNsPerSecond + uint64_t(ts.tv_nsec);
}

void host_sleep_ns(void*, uint64_t ns) {
  timespec req{time_t(ns / kNsPerSecond), long(ns % kNsPerSecond)};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

uint64_t now_ns() {
  MachineState& s = st();
  return s.has_clock ? s.clock.now_ns(s.clock.ctx) : host_now_ns(nullptr);
}

void sleep_ns(uint64_t ns) {
  MachineState& s = st();
  if (s.has_clock) {
    s.clock.sleep_ns(s.clock.ctx, ns);
  } else {
    host_sleep_ns(nullptr, ns);
  }
}

// Ticks in a span of nanoseconds: ns x 1193180 / (65536 x 10^9), rounded down.
uint64_t ns_to_ticks(uint64_t ns) {
  unsigned __int128 t = (unsigned __int128)ns * MACHINE_TIMER_HZ;
  return uint64_t(t / ((unsigned __int128)65536 * kNsPerSecond));
}

// Nanoseconds from the anchor until the tick count reaches `ticks` (rounded up).
uint64_t ticks_to_ns(uint64_t ticks) {
  unsigned __int128 t = (unsigned __int128)ticks * 65536 * kNsPerSecond;
  return uint64_t((t + MACHINE_TIMER_HZ - 1) / MACHINE_TIMER_HZ);
}

void anchor(uint32_t ticks) {
  MachineState& s = st();
  s.anchor_ns = now_ns();
  s.anchor_ticks = ticks % MACHINE_TICKS_PER_DAY;
  s.anchored = true;
}

// Ticks since the anchor's midnight: never wraps, so waits may cross midnight.
uint64_t absolute_ticks() {
  MachineState& s = st();
  if (!s.anchored) {
    // Start from the host's local time of day, as the BIOS count would be.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    tm local{};
    localtime_r(&t, &local);
    uint64_t day_ns = (uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 +
                       uint64_t(local.tm_sec)) * kNsPerSecond + uint64_t(ts.tv_nsec);
    anchor(uint32_t(ns_to_ticks(day_ns)));
  }
  uint64_t now = now_ns();
  uint64_t since = now > s.anchor_ns ? now - s.anchor_ns : 0;
  return s.anchor_ticks + ns_to_ticks(since);
}

// Waits until the absolute tick count reaches target.
void wait_until(uint64_t target) {
  MachineState& s = st();
  uint64_t deadline = s.anchor_ns + ticks_to_ns(target - s.anchor_ticks);
  for (;;) {
    uint64_t now = now_ns();
    if (now >= deadline) break;
    sleep_ns(deadline - now);
  }
}

}  // namespace

const MachineProfile& machine_profile() { return st().profile; }

void machine_set_profile(const MachineProfile& p) { st().profile = p; }

void machine_reset() {
  MachineState& s = st();
  s = MachineState{};
}

namespace {

void set_floppies(MachineProfile& p, int type_a, int type_b) {
  p.cmos_floppy = uint8_t(type_a << 4 | type_b);
  int count = (type_a != 0) + (type_b != 0);
  p.equipment = uint16_t(p.equipment & ~0x00C1u);
  if (count > 0) p.equipment = uint16_t(p.equipment | 0x0001u | unsigned(count - 1) << 6);
}

}  // namespace

int machine_set_floppies(int type_a, int type_b) {
  if (type_a < 0 || type_a > 5 || type_b < 0 || type_b > 5) return -1;
  set_floppies(st().profile, type_a, type_b);
  return 0;
}

unsigned machine_dos_version() {
  const MachineProfile& p = st().profile;
  return unsigned(p.dos_major) << 8 | p.dos_minor;
}

uint32_t machine_free_conventional() { return st().profile.conv_free; }
uint16_t machine_equipment_word() { return st().profile.equipment; }

int machine_floppy_count() {
  uint16_t e = st().profile.equipment;
  return (e & 1) ? int((e >> 6) & 3) + 1 : 0;
}

uint8_t machine_single_drive() { return st().profile.single_drive; }
void machine_set_single_drive(uint8_t drive) { st().profile.single_drive = drive; }
uint8_t machine_cmos_floppy_register() { return st().profile.cmos_floppy; }

int machine_cmos_floppy_type(int drive) {
  uint8_t r = st().profile.cmos_floppy;
  if (drive == 0) return r >> 4;
  if (drive == 1) return r & 0x0F;
  return 0;
}

uint8_t machine_model_byte() { return st().profile.model; }

uint8_t machine_int2f_1600() {
  return st().profile.windows == MACHINE_WINDOWS_ENHANCED ? 0x03 : 0x00;
}

uint16_t machine_int2f_4680() {
  // Without real/standard-mode Windows the call is not answered: AX comes back as
  // it went in.
  return st().profile.windows == MACHINE_WINDOWS_STANDARD ? 0x0000 : 0x4680;
}

bool machine_multitasker() { return st().profile.multitasker; }

void* machine_far_alloc(size_t size) {
  MachineProfile& p = st().profile;
  if (size > MACHINE_FAR_HEAP_MAX || size + kFarHeader > p.conv_free) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::calloc(1, size + kFarHeader));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  p.conv_free -= uint32_t(size + kFarHeader);
  return raw + kFarHeader;
}

void machine_far_free(void* ptr) {
  if (ptr == nullptr) return;
  unsigned char* raw = static_cast<unsigned char*>(ptr) - kFarHeader;
  size_t size = 0;
  std::memcpy(&size, raw, sizeof size);
  st().profile.conv_free += uint32_t(size + kFarHeader);
  std::free(raw);
}

void machine_set_clock(const MachineClock* clock) {
  MachineState& s = st();
  // Keep the tick count continuous across the change of clock.
  uint32_t ticks = s.anchored ? machine_ticks() : 0;
  bool was_anchored = s.anchored;
  s.has_clock = clock != nullptr && clock->now_ns != nullptr && clock->sleep_ns != nullptr;
  if (s.has_clock) s.clock = *clock;
  if (was_anchored) anchor(ticks);
}

uint32_t machine_ticks() { return uint32_t(absolute_ticks() % MACHINE_TICKS_PER_DAY); }

void machine_set_ticks(uint32_t ticks) { anchor(ticks); }

uint32_t machine_days_passed() { return uint32_t(absolute_ticks() / MACHINE_TICKS_PER_DAY); }

void machine_wait_ticks(uint32_t ticks) {
  uint64_t start = absolute_ticks();
  wait_until(start + ticks);
}

void machine_tone(uint16_t divisor, uint16_t ticks) {
  MachineState& s = st();
  s.log[s.log_next] = MachineTone{divisor, ticks};
  s.log_next = (s.log_next + 1) % MACHINE_TONE_LOG;
  if (s.log_count < MACHINE_TONE_LOG) ++s.log_count;
  if (s.profile.sound != MACHINE_SOUND_BELL) return;

  uint64_t start = absolute_ticks();
  uint64_t now = now_ns();
  // One tick of silence or more since the last tone starts a new sound.
  bool ring = !s.toned || now - s.last_tone_end_ns > ticks_to_ns(1);
  if (ring && s.bell != nullptr) s.bell(s.bell_ctx);
  wait_until(start + ticks);
  s.toned = true;
  s.last_tone_end_ns = now_ns();
}

uint32_t machine_tone_hz(uint16_t divisor) {
  return MACHINE_TIMER_HZ / (divisor == 0 ? 65536u : divisor);
}

void machine_set_bell_hook(void (*hook)(void* ctx), void* ctx) {
  st().bell = hook;
  st().bell_ctx = ctx;
}

size_t machine_tone_log(MachineTone* out, size_t max) {
  const MachineState& s = st();
  size_t n = s.log_count < max ? s.log_count : max;
  // The latest n, oldest first.
  size_t first = (s.log_next + MACHINE_TONE_LOG - n) % MACHINE_TONE_LOG;
  for (size_t i = 0; i < n; ++i) out[i] = s.log[(first + i) % MACHINE_TONE_LOG];
  return n;
}

void machine_clear_tone_log() {
  st().log_count = 0;
  st().log_next = 0;
}

// --- Environment -----------------------------------------------------------------

namespace {

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

bool any_of(std::string_view v, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (ascii_iequal(v, w)) return true;
  }
  return false;
}

// Decimal digits only, at most `limit`; false on anything else or overflow.
bool parse_decimal(std::string_view v, uint32_t limit, uint32_t* out) {
  if (v.empty() || v.size() > 9) return false;
  uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint32_t(c - '0');
  }
  if (n > limit) return false;
  *out = n;
  return true;
}

bool parse_hex_byte(std::string_view v, uint8_t* out) {
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
  if (!v.empty() && (v.back() == 'h' || v.back() == 'H')) v.remove_suffix(1);
  if (v.empty() || v.size() > 2) return false;
  unsigned n = 0;
  for (char c : v) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    n = n * 16 + d;
  }
  *out = uint8_t(n);
  return true;
}

bool parse_version(std::string_view v, MachineProfile* p) {
  size_t dot = v.find('.');
  std::string_view major = v.substr(0, dot);
  std::string_view minor = dot == std::string_view::npos ? std::string_view("0") : v.substr(dot + 1);
  uint32_t ma = 0, mi = 0;
  if (!parse_decimal(major, 99, &ma) || ma < 2 || minor.size() > 2 || !parse_decimal(minor, 99, &mi)) {
    return false;
  }
  if (minor.size() == 1) mi *= 10;  // "6.2" is 6.20, as DOS numbers it
  p->dos_major = uint8_t(ma);
  p->dos_minor = uint8_t(mi);
  return true;
}

bool parse_memory(std::string_view v, MachineProfile* p) {
  uint32_t scale = 1;
  if (!v.empty() && (v.back() == 'K' || v.back() == 'k')) {
    scale = 1024;
    v.remove_suffix(1);
  }
  uint32_t n = 0;
  if (!parse_decimal(v, MACHINE_FAR_HEAP_MAX / scale, &n)) return false;
  p->conv_free = n * scale;
  return true;
}

bool parse_ems(std::string_view v, MachineProfile* p) {
  if (any_of(v, {"off", "no", "none"})) {
    p->ems_present = false;
    return true;
  }
  if (any_of(v, {"on", "yes"})) {
    p->ems_present = true;
    p->ems_pages = MachineProfile{}.ems_pages;
    return true;
  }
  uint32_t n = 0;
  if (!parse_decimal(v, MACHINE_EMS_MAX_PAGES, &n)) return false;
  p->ems_present = true;
  p->ems_pages = uint16_t(n);
  return true;
}

// "A:4 B:0", blanks or commas between; drives not named have no drive.
bool parse_floppies(std::string_view v, MachineProfile* p) {
  int types[2] = {0, 0};
  if (!any_of(v, {"none"})) {
    while (!v.empty()) {
      size_t end = v.find_first_of(" \t,");
      std::string_view item = v.substr(0, end);
      v = end == std::string_view::npos ? std::string_view() : v.substr(end + 1);
      if (item.empty()) continue;
      if (item.size() != 3 || item[1] != ':' || item[2] < '0' || item[2] > '5') return false;
      char letter = item[0];
      if (letter == 'a' || letter == 'A') types[0] = item[2] - '0';
      else if (letter == 'b' || letter == 'B') types[1] = item[2] - '0';
      else return false;
    }
  }
  set_floppies(*p, types[0], types[1]);
  return true;
}

bool parse_flag(std::string_view v, bool* out) {
  if (any_of(v, {"1", "on", "yes"})) *out = true;
  else if (any_of(v, {"0", "off", "no"})) *out = false;
  else return false;
  return true;
}

struct Setting {
  const char* name;
  const char* accepted;  // for the message
  bool (*apply)(std::string_view value, MachineProfile* p);
};

const Setting kSettings[] = {
    {"QUARN_DOS_VERSION", "a version such as 6.22 (major 2 or more)", parse_version},
    {"QUARN_CONV_MEMORY", "a byte count up to 655360, or kilobytes such as 540K", parse_memory},
    {"QUARN_EMS", "on, off or a number of 16 KB pages 0-2048", parse_ems},
    {"QUARN_FLOPPIES", "drive types such as \"A:4 B:0\" (0 none, 1 360K, 2 1.2M, 3 720K, 4 1.44M, 5 2.88M) or none",
     parse_floppies},
    {"QUARN_MODEL", "a hexadecimal byte such as FC", [](std::string_view v, MachineProfile* p) {
       return parse_hex_byte(v, &p->model);
     }},
    {"QUARN_WINDOWS", "off, standard or enhanced", [](std::string_view v, MachineProfile* p) {
       if (any_of(v, {"off", "0", "no"})) p->windows = MACHINE_WINDOWS_OFF;
       else if (any_of(v, {"standard", "real"})) p->windows = MACHINE_WINDOWS_STANDARD;
       else if (any_of(v, {"enhanced", "1", "on", "yes"})) p->windows = MACHINE_WINDOWS_ENHANCED;
       else return false;
       return true;
     }},
    {"QUARN_MULTITASKER", "0 or 1", [](std::string_view v, MachineProfile* p) {
       return parse_flag(v, &p->multitasker);
     }},
    {"QUARN_SOUND", "bell or off", [](std::string_view v, MachineProfile* p) {
       if (any_of(v, {"bell", "on"})) p->sound = MACHINE_SOUND_BELL;
       else if (any_of(v, {"off", "none"})) p->sound = MACHINE_SOUND_OFF;
       else return false;
       return true;
     }},
};

}  // namespace

int machine_parse_setting(MachineProfile* p, const char* name, const char* value,
                          char* msg, size_t msg_size) {
  if (msg != nullptr && msg_size > 0) msg[0] = '\0';
  for (const Setting& s : kSettings) {
    if (std::strcmp(s.name, name) != 0) continue;
    MachineProfile trial = *p;
    std::string_view v = trim(value != nullptr ? std::string_view(value) : std::string_view());
    if (s.apply(v, &trial)) {
      *p = trial;
      return 0;
    }
    if (msg != nullptr && msg_size > 0) {
      std::snprintf(msg, msg_size, "%s: expected %s, not \"%.40s\"", s.name, s.accepted,
                    value != nullptr ? value : "");
    }
    return -1;
  }
  return -2;
}

int machine_load_environment(char* msg, size_t msg_size) {
  if (msg != nullptr && msg_size > 0) msg[0] = '\0';
  int bad = 0;
  MachineProfile p = st().profile;
  for (const Setting& s : kSettings) {
    const char* value = std::getenv(s.name);
    if (value == nullptr || trim(value).empty()) continue;
    std::array<char, 256> one{};
    if (machine_parse_setting(&p, s.name, value, one.data(), one.size()) != 0) {
      if (bad++ == 0 && msg != nullptr && msg_size > 0) std::snprintf(msg, msg_size, "%s", one.data());
    }
  }
  st().profile = p;
  return bad;
}
