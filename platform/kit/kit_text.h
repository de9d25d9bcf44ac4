// Date and time texts in the program's fixed formats, and tones through the
// machine's speaker.
//
// The clock is the host's local time, unless QUARN_CLOCK="YYYY-MM-DD HH:MM:SS"
// fixes it (for reproducible screens), or a test sets it with kit_set_clock.
#pragma once

#include <cstddef>

struct KitDateTime {
  int year;     // four digits
  int month;    // 1-12
  int day;      // 1-31
  int hour;     // 0-23
  int minute;
  int second;
};

void kit_now(KitDateTime* now);
// Fixes the clock at *fixed (nullptr: back to the host clock).
void kit_set_clock(const KitDateTime* fixed);

// "%02u:%02u": hour and minute (buf of at least 6).
void kit_time_hm(char* buf, size_t size);
// "%02u:%02u:%02u" (buf of at least 9).
void kit_time_hms(char* buf, size_t size);
// "%s-%2.2u-%2.2u": two-digit year, month, day, as in "93-07-14" (buf of at least 9).
void kit_date_text(char* buf, size_t size);
// Both from one reading of the clock, for a log line.
void kit_date_time_text(char* date, size_t date_size, char* time, size_t time_size);

// A tone as timer channel 2 would play it: divisor of 1,193,180 Hz, for a number
// of clock ticks (18.2 a second). Divisor 0 is silence for the ticks.
void kit_tone(unsigned divisor, unsigned ticks);
// Waits a number of clock ticks.
void kit_delay_ticks(unsigned ticks);
