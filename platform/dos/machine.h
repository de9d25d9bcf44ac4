// The machine profile: what the PC's hardware, BIOS and DOS would report to the
// program, kept in one process-wide record so that tests can set any of it and users
// can set it from the environment. It owns:
//   - the DOS version and the free conventional memory (a far-heap budget that
//     machine_far_alloc draws from);
//   - what the expanded-memory driver is built from (present, logical pages, page
//     frame size); the driver itself is platform/dos/ems_driver.h;
//   - the BIOS equipment word (0040:0010), the single-drive byte (0050:0004), the
//     CMOS floppy-type register (10h) and the model byte (F000:FFFE);
//   - what interrupt 2Fh answers for Windows, and whether a multitasker is running;
//   - the BIOS tick count (0040:006C): 1193180 / 65536 = about 18.2 ticks a second,
//     taken from a monotonic clock (injectable for tests), wrapping after
//     0x1800B0 ticks, at midnight;
//   - the speaker: a tone is a timer-2 divisor (1193180 / divisor Hz) held for a
//     number of ticks. It goes into a small log that tests read, and then, as the
//     sound mode says, rings the terminal bell through a hook the screen backend
//     installs, or stays silent.
//
// Environment variables (read once, by machine_load_environment; docs/machine.md):
//   QUARN_DOS_VERSION=6.22   QUARN_CONV_MEMORY=560000 | 540K   QUARN_EMS=on|off|PAGES
//   QUARN_FLOPPIES="A:4 B:0" QUARN_MODEL=FC   QUARN_WINDOWS=off|standard|enhanced
//   QUARN_MULTITASKER=0|1    QUARN_SOUND=bell|off
//
// Rules of the profile:
//   1. Bit 0 of the equipment word is set when there is at least one floppy drive;
//      bits 6-7 then hold the number of drives less one. machine_set_floppies keeps
//      these bits in step with the CMOS types; machine_set_profile takes the word as
//      given.
//   2. The CMOS floppy register holds drive A:'s type in its high nibble and B:'s in
//      its low nibble: 0 none, 1 360 KB, 2 1.2 MB, 3 720 KB, 4 1.44 MB, 5 2.88 MB.
//   3. The tick count is always below MACHINE_TICKS_PER_DAY.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t MACHINE_TICKS_PER_DAY = 0x1800B0;
inline constexpr uint32_t MACHINE_TIMER_HZ = 1193180;  // the 8253 timer's input clock
inline constexpr uint32_t MACHINE_FAR_HEAP_MAX = 655360;
inline constexpr uint16_t MACHINE_EMS_MAX_PAGES = 2048;  // 32 MB, the LIM 4.0 limit

// What interrupt 2Fh reports (the program decides from these whether Windows runs).
enum MachineWindows : uint8_t {
  MACHINE_WINDOWS_OFF = 0,
  MACHINE_WINDOWS_STANDARD = 1,  // real or standard mode: AX=4680h answers AX = 0
  MACHINE_WINDOWS_ENHANCED = 2,  // enhanced mode: AX=1600h answers AL = 3
};

enum MachineSound : uint8_t {
  MACHINE_SOUND_OFF = 0,   // tones are logged only, and take no time
  MACHINE_SOUND_BELL = 1,  // a tone rings the bell hook and lasts its ticks
};

struct MachineProfile {
  uint8_t dos_major = 6;
  uint8_t dos_minor = 22;
  uint32_t conv_free = 560000;  // free conventional memory in bytes
  bool ems_present = true;
  uint16_t ems_pages = 256;       // logical 16 KB pages the driver offers (4 MB)
  uint8_t ems_frame_pages = 4;    // contiguous physical pages of the page frame (1-4)
  uint8_t ems_backfill_pages = 0; // further mappable pages below 640 KB (0-24)
  uint16_t equipment = 0x0023;    // one floppy, 80x25 colour, coprocessor
  uint8_t single_drive = 0;       // 0050:0004: which letter a lone drive plays
  uint8_t cmos_floppy = 0x40;     // A: 1.44 MB, B: none
  uint8_t model = 0xFC;           // AT class
  MachineWindows windows = MACHINE_WINDOWS_OFF;
  bool multitasker = false;
  MachineSound sound = MACHINE_SOUND_BELL;
};

// The profile as it stands (defaults until something sets it).
const MachineProfile& machine_profile();
// Replaces the whole profile. The far-heap budget becomes p.conv_free; blocks
// already handed out stay valid. The expanded-memory driver reads its part of the
// profile when it is (re)started: see ems_driver_reset.
void machine_set_profile(const MachineProfile& p);
// Back to the defaults above; also clears the tone log, the bell hook and the clock.
void machine_reset();

// Sets the CMOS types of A: and B: (0-5 each) and the floppy bits of the equipment
// word to match (rule 1). Returns 0, or -1 for a type above 5 (nothing changes).
int machine_set_floppies(int type_a, int type_b);

// --- Queries, as the BIOS and DOS calls would answer them ---------------------
// DOS version: major * 256 + minor (interrupt 21h function 30h gives AL major, AH minor).
unsigned machine_dos_version();
uint32_t machine_free_conventional();
uint16_t machine_equipment_word();
// Number of floppy drives from the equipment word (0 when bit 0 is clear).
int machine_floppy_count();
uint8_t machine_single_drive();
void machine_set_single_drive(uint8_t drive);
uint8_t machine_cmos_floppy_register();
// CMOS type of drive 0 (A:) or 1 (B:); 0 for any other drive.
int machine_cmos_floppy_type(int drive);
uint8_t machine_model_byte();
// Interrupt 2Fh AX=1600h: the AL it returns (00h when enhanced-mode Windows is absent).
uint8_t machine_int2f_1600();
// Interrupt 2Fh AX=4680h: the AX it returns (0 when real/standard-mode Windows runs).
uint16_t machine_int2f_4680();
bool machine_multitasker();

// --- Far heap --------------------------------------------------------------
// Allocates from the conventional-memory budget: fails (null) when fewer than
// size + 16 bytes (the DOS arena header) are free. The block is zero-filled.
void* machine_far_alloc(size_t size);
// Returns a block to the budget; null is ignored.
// Requires: p came from machine_far_alloc and was not freed yet.
void machine_far_free(void* p);

// --- Clock and ticks ---------------------------------------------------------
// A clock: now_ns gives monotonic nanoseconds; sleep_ns waits (a fake clock just
// advances). Tests install one; null puts back the host's monotonic clock.
struct MachineClock {
  uint64_t (*now_ns)(void* ctx);
  void (*sleep_ns)(void* ctx, uint64_t ns);
  void* ctx;
};
void machine_set_clock(const MachineClock* clock);
// The BIOS tick count since midnight (rule 3). Until machine_set_ticks is called it
// starts from the host's local time of day.
uint32_t machine_ticks();
// Makes the tick count read `ticks` (taken modulo a day) at this moment.
void machine_set_ticks(uint32_t ticks);
// Number of midnights passed since the count was set (the BIOS midnight flag
// reports only whether this is non-zero).
uint32_t machine_days_passed();
// Waits until the tick count has advanced by `ticks` (across midnight too).
void machine_wait_ticks(uint32_t ticks);

// --- Speaker -------------------------------------------------------------------
struct MachineTone {
  uint16_t divisor;  // timer divisor; 0 stands for 65536, as the timer takes it
  uint16_t ticks;
};
inline constexpr size_t MACHINE_TONE_LOG = 64;

// Plays a tone: logs it, then in bell mode rings the bell hook (once for a run of
// tones that follow each other without a pause, so a tune is one bell) and waits
// `ticks`; in silent mode returns at once.
void machine_tone(uint16_t divisor, uint16_t ticks);
// Frequency in Hz of a divisor (rounded down).
uint32_t machine_tone_hz(uint16_t divisor);
// The bell: the screen backend installs it (null removes it).
void machine_set_bell_hook(void (*hook)(void* ctx), void* ctx);
// Copies the logged tones, oldest first, at most max of the latest; returns how many.
size_t machine_tone_log(MachineTone* out, size_t max);
void machine_clear_tone_log();

// --- Environment -----------------------------------------------------------------
// Applies one setting by its variable name to *p. Returns 0 when applied, -1 for a
// bad value (msg gets "NAME: ..." saying what is accepted; *p unchanged), -2 for a
// name this module does not know.
int machine_parse_setting(MachineProfile* p, const char* name, const char* value,
                          char* msg, size_t msg_size);
// Reads every QUARN_ variable listed above from the process environment into the
// profile. Returns the number of bad values; msg gets the first message (empty when
// none). Bad values leave their setting as it was.
int machine_load_environment(char* msg, size_t msg_size);
