// Date and time texts, tones and tick waits.
#include "platform/kit/kit_text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/dos/machine.h"

namespace {

struct Clock {
  int fixed = 0;
  KitDateTime at{};
  int env_read = 0;
};

Clock g_clock;

bool valid(const KitDateTime& t) {
  return t.year >= 1980 && t.year <= 2099 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

// QUARN_CLOCK="YYYY-MM-DD HH:MM:SS" fixes the clock; read on first use.
void read_env() {
  if (g_clock.env_read) return;
  g_clock.env_read = 1;
  const char* v = getenv("QUARN_CLOCK");
  if (!v || !*v) return;
  KitDateTime t{};
  char tail = 0;
  if (sscanf(v, "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
             &tail) == 6 &&
      valid(t)) {
    g_clock.fixed = 1;
    g_clock.at = t;
  } else {
    fprintf(stderr, "QUARN_CLOCK: expected \"YYYY-MM-DD HH:MM:SS\", got \"%s\"\n", v);
  }
}

unsigned u(int v) { return static_cast<unsigned>(v < 0 ? 0 : v); }

}  // namespace

void kit_now(KitDateTime* now) {
  read_env();
  if (g_clock.fixed) {
    *now = g_clock.at;
    return;
  }
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  *now = KitDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec > 59 ? 59 : tm.tm_sec};
}

void kit_set_clock(const KitDateTime* fixed) {
  g_clock.env_read = 1;
  g_clock.fixed = fixed != nullptr;
  if (fixed) g_clock.at = *fixed;
}

void kit_time_hm(char* buf, size_t size) {
  KitDateTime t{};
  kit_now(&t);
  snprintf(buf, size, "%02u:%02u", u(t.hour), u(t.minute));
}

void kit_time_hms(char* buf, size_t size) {
  KitDateTime t{};
  kit_now(&t);
  snprintf(buf, size, "%02u:%02u:%02u", u(t.hour), u(t.minute), u(t.second));
}

void kit_date_text(char* buf, size_t size) {
  KitDateTime t{};
  kit_now(&t);
  char year[4];
  snprintf(year, sizeof year, "%02u", u(t.year % 100));
  snprintf(buf, size, "%s-%2.2u-%2.2u", year, u(t.month), u(t.day));
}

void kit_date_time_text(char* date, size_t date_size, char* time_buf, size_t time_size) {
  KitDateTime t{};
  kit_now(&t);
  char year[4];
  snprintf(year, sizeof year, "%02u", u(t.year % 100));
  snprintf(date, date_size, "%s-%2.2u-%2.2u", year, u(t.month), u(t.day));
  snprintf(time_buf, time_size, "%02u:%02u:%02u", u(t.hour), u(t.minute), u(t.second));
}

void kit_tone(unsigned divisor, unsigned ticks) {
  if (ticks > 0xFFFF) ticks = 0xFFFF;
  if (divisor == 0) {
    machine_wait_ticks(ticks);
    return;
  }
  machine_tone(static_cast<uint16_t>(divisor > 0xFFFF ? 0 : divisor), static_cast<uint16_t>(ticks));
}

void kit_delay_ticks(unsigned ticks) { machine_wait_ticks(ticks); }
