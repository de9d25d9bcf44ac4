// Blank floppy images as FORMAT makes them, and the floppy formats by name and
// by size.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_hoststore.h"
#include "platform/dos/fat_internal.h"

const FatFloppyFormat kFatFloppyFormats[] = {
    // name    sectors track heads media clus root FAT cmos
    {"160K", 320, 8, 1, 0xFE, 1, 64, 1, 1},
    {"180K", 360, 9, 1, 0xFC, 1, 64, 2, 1},
    {"320K", 640, 8, 2, 0xFF, 2, 112, 1, 1},
    {"360K", 720, 9, 2, 0xFD, 2, 112, 2, 1},
    {"720K", 1440, 9, 2, 0xF9, 2, 112, 3, 3},
    {"1.2M", 2400, 15, 2, 0xF9, 1, 224, 7, 2},
    {"1.44M", 2880, 18, 2, 0xF0, 1, 224, 9, 4},
    {"2.88M", 5760, 36, 2, 0xF0, 2, 240, 9, 5},
};
const size_t kFatFloppyFormatCount = sizeof kFatFloppyFormats / sizeof kFatFloppyFormats[0];

namespace {

// The boot code of a disk without a system: it says so and starts the machine
// again after a key. Loaded at 0000:7C00, it begins at offset 3Eh.
constexpr uint8_t kBootCode[] = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 7C00h
    0xFB,              // sti
    0xBE, 0x5D, 0x7C,  // mov si, 7C5Dh (the message)
    0xAC,              // next: lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x06,        // jz wait
    0xB4, 0x0E,        // mov ah, 0Eh
    0xCD, 0x10,        // int 10h
    0xEB, 0xF5,        // jmp next
    0x31, 0xC0,        // wait: xor ax, ax
    0xCD, 0x16,        // int 16h
    0xCD, 0x19,        // int 19h
};
constexpr char kBootMessage[] = "\r\nNon-system disk\r\nPress any key to restart\r\n";

}  // namespace

bool fat_label_char_ok(unsigned char c) { return c >= 0x20 && c < 0x7F && !std::strchr("*?/\\|.,;:+=[]<>\"", c); }

const FatFloppyFormat* fat_floppy_format(const char* name) {
  if (!name) return nullptr;
  std::string_view n = name;
  static const struct {
    const char* alias;
    const char* format;
  } kAliases[] = {{"1200K", "1.2M"}, {"1440K", "1.44M"}, {"2880K", "2.88M"}};
  for (const auto& a : kAliases) {
    if (ascii_iequal(n, a.alias)) n = a.format;
  }
  for (const FatFloppyFormat& f : kFatFloppyFormats) {
    if (ascii_iequal(n, f.name)) return &f;
  }
  return nullptr;
}

const FatFloppyFormat* fat_floppy_format_of_size(uint64_t bytes) {
  for (const FatFloppyFormat& f : kFatFloppyFormats) {
    if (uint64_t{f.sectors} * 512 == bytes) return &f;
  }
  return nullptr;
}

int fat_cmos_type_of_size(uint64_t bytes) {
  if (const FatFloppyFormat* f = fat_floppy_format_of_size(bytes)) return f->cmos;
  if (bytes == 1720320 || bytes == 1763328) return 4;  // 1.68M and 1.72M in a 1.44M drive
  return 0;
}

uint32_t fat_format_serial() { return new_serial(); }

int fat_format_image(const char* path, const FatFloppyFormat& f, const char* label, uint32_t serial) {
  char name11[12];
  std::memset(name11, ' ', 11);
  name11[11] = '\0';
  size_t label_len = label ? std::strlen(label) : 0;
  if (label_len > 11) return EINVAL;
  for (size_t i = 0; i < label_len; ++i) {
    if (!fat_label_char_ok(static_cast<unsigned char>(label[i]))) return EINVAL;
    name11[i] = ascii_upper(label[i]);
  }
  while (label_len > 0 && label[label_len - 1] == ' ') --label_len;

  std::vector<uint8_t> img(size_t{f.sectors} * 512, 0);
  uint8_t* b = img.data();
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "MSDOS5.0", 8);
  fat_put16(b + 11, 512);
  b[13] = f.per_cluster;
  fat_put16(b + 14, 1);
  b[16] = 2;
  fat_put16(b + 17, f.root_entries);
  fat_put16(b + 19, f.sectors);
  b[21] = f.media;
  fat_put16(b + 22, f.fat_sectors);
  fat_put16(b + 24, f.sectors_per_track);
  fat_put16(b + 26, f.heads);
  b[36] = 0x00;  // the first floppy drive
  b[38] = 0x29;
  fat_put32(b + 39, serial);
  std::memcpy(b + 43, label_len ? name11 : "NO NAME    ", 11);
  std::memcpy(b + 54, "FAT12   ", 8);
  std::memcpy(b + 0x3E, kBootCode, sizeof kBootCode);
  std::memcpy(b + 0x3E + sizeof kBootCode, kBootMessage, sizeof kBootMessage);
  b[510] = 0x55;
  b[511] = 0xAA;
  for (int k = 0; k < 2; ++k) {
    uint8_t* fat = b + (1 + size_t(k) * f.fat_sectors) * 512;
    fat[0] = f.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (label_len) {
    uint8_t* root = b + (1 + size_t{2} * f.fat_sectors) * 512;
    FatSlot e = fat_new_entry(reinterpret_cast<const uint8_t*>(name11), DOS_ATTR_VOLUME);
    std::memcpy(root, e.data(), e.size());
  }

  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  int err = 0;
  while (done < img.size()) {
    ssize_t n = ::write(fd, img.data() + done, img.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}
