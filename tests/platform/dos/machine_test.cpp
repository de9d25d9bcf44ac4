#include "platform/dos/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A clock that moves only when told to, or when something sleeps on it.
struct FakeClock {
  uint64_t ns = 1000;
  static uint64_t now(void* c) { return static_cast<FakeClock*>(c)->ns; }
  static void sleep(void* c, uint64_t d) { static_cast<FakeClock*>(c)->ns += d; }
  MachineClock clock() { return MachineClock{now, sleep, this}; }
};

constexpr uint64_t kSecond = 1000000000ull;

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_reset();
    MachineClock c = fake.clock();
    machine_set_clock(&c);
  }
  void TearDown() override { machine_reset(); }
  FakeClock fake;
};

TEST_F(MachineTest, TicksRunAtTheTimerRateAndWrapAtMidnight) {
  machine_set_ticks(0);
  fake.ns += 10 * kSecond;
  EXPECT_EQ(machine_ticks(), 182u);  // 10 s x 1193180 / 65536 = 182.06
  fake.ns += 3600 * kSecond;
  EXPECT_EQ(machine_ticks(), 65725u);  // 3610 s

  // A whole day is 0x1800B0 ticks: set the count just before midnight.
  machine_set_ticks(MACHINE_TICKS_PER_DAY - 2);
  EXPECT_EQ(machine_days_passed(), 0u);
  fake.ns += 3 * 54925494;  // three ticks of 1/18.2065 s, just above
  EXPECT_EQ(machine_ticks(), 1u);
  EXPECT_EQ(machine_days_passed(), 1u);
  machine_set_ticks(MACHINE_TICKS_PER_DAY + 5);  // taken modulo a day
  EXPECT_EQ(machine_ticks(), 5u);
}

TEST_F(MachineTest, WaitingCrossesMidnight) {
  machine_set_ticks(MACHINE_TICKS_PER_DAY - 1);
  uint64_t before = fake.ns;
  machine_wait_ticks(18);
  EXPECT_EQ(machine_ticks(), 17u);
  // 18 ticks are just under a second.
  EXPECT_GT(fake.ns - before, 988 * (kSecond / 1000));
  EXPECT_LT(fake.ns - before, 990 * (kSecond / 1000));
}

TEST_F(MachineTest, ClockChangeKeepsTheCount) {
  machine_set_ticks(1000);
  FakeClock other;
  other.ns = 77 * kSecond;
  MachineClock c = other.clock();
  machine_set_clock(&c);
  EXPECT_EQ(machine_ticks(), 1000u);
}

struct BellCounter {
  int rings = 0;
  static void ring(void* c) { ++static_cast<BellCounter*>(c)->rings; }
};

TEST_F(MachineTest, TonesAreLoggedAndATuneRingsOnce) {
  BellCounter bell;
  machine_set_bell_hook(BellCounter::ring, &bell);
  machine_set_ticks(0);
  // The error signal: two tones back to back.
  machine_tone(1208, 2);
  machine_tone(1611, 2);
  EXPECT_EQ(bell.rings, 1);
  EXPECT_EQ(machine_ticks(), 4u);
  // After a pause a new sound rings again.
  machine_wait_ticks(5);
  machine_tone(2281, 2);
  EXPECT_EQ(bell.rings, 2);

  MachineTone log[8];
  ASSERT_EQ(machine_tone_log(log, 8), 3u);
  EXPECT_EQ(log[0].divisor, 1208);
  EXPECT_EQ(log[1].divisor, 1611);
  EXPECT_EQ(log[2].divisor, 2281);
  EXPECT_EQ(log[2].ticks, 2);
  EXPECT_EQ(machine_tone_hz(1208), 987u);
  EXPECT_EQ(machine_tone_hz(1139), 1047u);

  // Silent: logged, no bell, no time.
  MachineProfile p = machine_profile();
  p.sound = MACHINE_SOUND_OFF;
  machine_set_profile(p);
  uint64_t before = fake.ns;
  machine_tone(1139, 4);
  EXPECT_EQ(bell.rings, 2);
  EXPECT_EQ(fake.ns, before);
  ASSERT_EQ(machine_tone_log(log, 1), 1u);
  EXPECT_EQ(log[0].divisor, 1139);
  machine_clear_tone_log();
  EXPECT_EQ(machine_tone_log(log, 8), 0u);
}

TEST_F(MachineTest, ToneLogKeepsTheLatest) {
  MachineProfile p = machine_profile();
  p.sound = MACHINE_SOUND_OFF;
  machine_set_profile(p);
  for (uint16_t i = 1; i <= MACHINE_TONE_LOG + 6; ++i) machine_tone(i, 1);
  MachineTone log[MACHINE_TONE_LOG];
  ASSERT_EQ(machine_tone_log(log, MACHINE_TONE_LOG), MACHINE_TONE_LOG);
  EXPECT_EQ(log[0].divisor, 7);
  EXPECT_EQ(log[MACHINE_TONE_LOG - 1].divisor, MACHINE_TONE_LOG + 6);
}

TEST_F(MachineTest, FloppiesKeepEquipmentAndCmosInStep) {
  struct Case {
    int a, b;
    int count;
    uint16_t equipment;  // from the default 0x0023
    uint8_t cmos;
  } cases[] = {
      {4, 0, 1, 0x0023, 0x40}, {4, 3, 2, 0x0063, 0x43}, {0, 0, 0, 0x0022, 0x00}, {1, 2, 2, 0x0063, 0x12},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(machine_set_floppies(c.a, c.b), 0);
    EXPECT_EQ(machine_floppy_count(), c.count) << c.a << c.b;
    EXPECT_EQ(machine_equipment_word(), c.equipment) << c.a << c.b;
    EXPECT_EQ(machine_cmos_floppy_register(), c.cmos);
    EXPECT_EQ(machine_cmos_floppy_type(0), c.a);
    EXPECT_EQ(machine_cmos_floppy_type(1), c.b);
  }
  EXPECT_EQ(machine_set_floppies(6, 0), -1);
  EXPECT_EQ(machine_cmos_floppy_register(), 0x12);
}

TEST_F(MachineTest, WindowsAnswersAsInterrupt2F) {
  MachineProfile p = machine_profile();
  EXPECT_EQ(machine_int2f_1600(), 0);
  EXPECT_NE(machine_int2f_4680(), 0);
  p.windows = MACHINE_WINDOWS_ENHANCED;
  machine_set_profile(p);
  EXPECT_EQ(machine_int2f_1600(), 3);
  p.windows = MACHINE_WINDOWS_STANDARD;
  machine_set_profile(p);
  EXPECT_EQ(machine_int2f_1600(), 0);
  EXPECT_EQ(machine_int2f_4680(), 0);
}

TEST_F(MachineTest, FarHeapDrawsOnTheBudget) {
  MachineProfile p = machine_profile();
  p.conv_free = 1000;
  machine_set_profile(p);
  void* a = machine_far_alloc(900);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(machine_free_conventional(), 84u);
  EXPECT_EQ(machine_far_alloc(69), nullptr);  // 69 + 16 > 84
  void* b = machine_far_alloc(68);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(machine_free_conventional(), 0u);
  machine_far_free(a);
  machine_far_free(b);
  machine_far_free(nullptr);
  EXPECT_EQ(machine_free_conventional(), 1000u);
}

bool same(const MachineProfile& a, const MachineProfile& b) {
  return a.dos_major == b.dos_major && a.dos_minor == b.dos_minor && a.conv_free == b.conv_free &&
         a.ems_present == b.ems_present && a.ems_pages == b.ems_pages && a.equipment == b.equipment &&
         a.cmos_floppy == b.cmos_floppy && a.model == b.model && a.windows == b.windows &&
         a.multitasker == b.multitasker && a.sound == b.sound;
}

TEST(MachineSettings, ParseTable) {
  struct Case {
    const char* name;
    const char* value;
    int result;
    bool (*check)(const MachineProfile&);
  } cases[] = {
      {"QUARN_DOS_VERSION", "6.22", 0, [](const MachineProfile& p) { return p.dos_major == 6 && p.dos_minor == 22; }},
      {"QUARN_DOS_VERSION", " 5.0 ", 0, [](const MachineProfile& p) { return p.dos_major == 5 && p.dos_minor == 0; }},
      {"QUARN_DOS_VERSION", "6.2", 0, [](const MachineProfile& p) { return p.dos_minor == 20; }},
      {"QUARN_DOS_VERSION", "3", 0, [](const MachineProfile& p) { return p.dos_major == 3 && p.dos_minor == 0; }},
      {"QUARN_DOS_VERSION", "1.25", -1, nullptr},
      {"QUARN_DOS_VERSION", "6.222", -1, nullptr},
      {"QUARN_DOS_VERSION", "six", -1, nullptr},
      {"QUARN_CONV_MEMORY", "69999", 0, [](const MachineProfile& p) { return p.conv_free == 69999; }},
      {"QUARN_CONV_MEMORY", "540K", 0, [](const MachineProfile& p) { return p.conv_free == 552960; }},
      {"QUARN_CONV_MEMORY", "655361", -1, nullptr},
      {"QUARN_CONV_MEMORY", "641k", -1, nullptr},
      {"QUARN_CONV_MEMORY", "-1", -1, nullptr},
      {"QUARN_CONV_MEMORY", "99999999999999999999", -1, nullptr},
      {"QUARN_EMS", "off", 0, [](const MachineProfile& p) { return !p.ems_present; }},
      {"QUARN_EMS", "ON", 0, [](const MachineProfile& p) { return p.ems_present && p.ems_pages == 256; }},
      {"QUARN_EMS", "6", 0, [](const MachineProfile& p) { return p.ems_present && p.ems_pages == 6; }},
      {"QUARN_EMS", "2049", -1, nullptr},
      {"QUARN_EMS", "4MB", -1, nullptr},
      {"QUARN_FLOPPIES", "A:4 B:3", 0, [](const MachineProfile& p) { return p.cmos_floppy == 0x43 && (p.equipment & 0xC1) == 0x41; }},
      {"QUARN_FLOPPIES", "b:1", 0, [](const MachineProfile& p) { return p.cmos_floppy == 0x01 && (p.equipment & 0xC1) == 0x01; }},
      {"QUARN_FLOPPIES", "none", 0, [](const MachineProfile& p) { return p.cmos_floppy == 0 && (p.equipment & 1) == 0; }},
      {"QUARN_FLOPPIES", "A:6", -1, nullptr},
      {"QUARN_FLOPPIES", "C:4", -1, nullptr},
      {"QUARN_FLOPPIES", "A4", -1, nullptr},
      {"QUARN_MODEL", "F8", 0, [](const MachineProfile& p) { return p.model == 0xF8; }},
      {"QUARN_MODEL", "0xfe", 0, [](const MachineProfile& p) { return p.model == 0xFE; }},
      {"QUARN_MODEL", "FCh", 0, [](const MachineProfile& p) { return p.model == 0xFC; }},
      {"QUARN_MODEL", "1FC", -1, nullptr},
      {"QUARN_WINDOWS", "enhanced", 0, [](const MachineProfile& p) { return p.windows == MACHINE_WINDOWS_ENHANCED; }},
      {"QUARN_WINDOWS", "1", 0, [](const MachineProfile& p) { return p.windows == MACHINE_WINDOWS_ENHANCED; }},
      {"QUARN_WINDOWS", "Standard", 0, [](const MachineProfile& p) { return p.windows == MACHINE_WINDOWS_STANDARD; }},
      {"QUARN_WINDOWS", "maybe", -1, nullptr},
      {"QUARN_MULTITASKER", "1", 0, [](const MachineProfile& p) { return p.multitasker; }},
      {"QUARN_MULTITASKER", "2", -1, nullptr},
      {"QUARN_SOUND", "off", 0, [](const MachineProfile& p) { return p.sound == MACHINE_SOUND_OFF; }},
      {"QUARN_SOUND", "loud", -1, nullptr},
      {"QUARN_SOUND", "", -1, nullptr},
      {"QUARN_COLOUR", "1", -2, nullptr},
  };
  for (const Case& c : cases) {
    MachineProfile p;
    char msg[200];
    int r = machine_parse_setting(&p, c.name, c.value, msg, sizeof msg);
    EXPECT_EQ(r, c.result) << c.name << "=" << c.value;
    if (c.result == 0) {
      EXPECT_TRUE(c.check(p)) << c.name << "=" << c.value;
      EXPECT_STREQ(msg, "");
    } else if (c.result == -1) {
      // A bad value names the variable and leaves the profile alone.
      EXPECT_EQ(std::string(msg).rfind(c.name, 0), 0u) << msg;
      EXPECT_TRUE(same(p, MachineProfile{})) << c.name << "=" << c.value;
    }
  }
}

TEST(MachineSettings, EnvironmentIsReadWithBadValuesReported) {
  machine_reset();
  setenv("QUARN_EMS", "12", 1);
  setenv("QUARN_FLOPPIES", "A:3 B:4", 1);
  setenv("QUARN_DOS_VERSION", "x.y", 1);
  setenv("QUARN_SOUND", "", 1);  // empty: as if not set
  char msg[200];
  EXPECT_EQ(machine_load_environment(msg, sizeof msg), 1);
  EXPECT_NE(std::string(msg).find("QUARN_DOS_VERSION"), std::string::npos) << msg;
  EXPECT_EQ(machine_profile().ems_pages, 12);
  EXPECT_EQ(machine_cmos_floppy_type(1), 4);
  EXPECT_EQ(machine_floppy_count(), 2);
  EXPECT_EQ(machine_dos_version(), 6u << 8 | 22u);
  EXPECT_EQ(machine_profile().sound, MACHINE_SOUND_BELL);
  unsetenv("QUARN_EMS");
  unsetenv("QUARN_FLOPPIES");
  unsetenv("QUARN_DOS_VERSION");
  unsetenv("QUARN_SOUND");
  machine_reset();
}

}  // namespace
