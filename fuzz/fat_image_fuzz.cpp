// Fuzz target: the disk-image drive kind reading and writing a disk image of
// any bytes. The input becomes the image of drive A:; the target walks its
// tree as the cataloguer does (bounded), reads every file, asks for the label,
// serial number and free space, then writes: a file (which must read back as
// written when every call succeeded), a directory, a rename, a delete, a label;
// and walks again. Nothing may crash or hang; critical errors fail at once.
//
// Seeds (corpus/fat_image): a small FAT12 volume made by mkfs.fat and filled by
// mtools (long names, a subdirectory grown past a cluster, a nested folder), and
// the same with its damage: a chain that loops, a chain that leaves the disk and
// a file at cluster 1, a directory holding itself and the root, a directory
// whose chain ends after its first cluster, no extended boot record, stored
// names DOS cannot be given; a 160K disk without a BPB, a small FAT16 volume,
// one in the partition of a hard-disk image, and the real FAT12 volume of
// tests/fixtures/disks.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxEntries = 64;  // looked at in one directory

struct Scratch {
  std::string dir, image;
  Scratch() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "fat_image_fuzz-XXXXXX").string();
    if (ec || !::mkdtemp(tmpl.data())) return;
    dir = tmpl;
    image = dir + "/a.img";
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

void read_file(const std::string& path) {
  int h = -1;
  if (dos_open(path.c_str(), DOS_READ, &h) != DOS_OK) return;
  char buf[4096];
  size_t done = 0;
  for (int i = 0; i < 64 && dos_read(h, buf, sizeof buf, &done) == DOS_OK && done > 0; ++i) {
  }
  uint16_t t = 0, d = 0;
  dos_get_ftime(h, &t, &d);
  dos_close(h);
}

void walk(const std::string& dir, int depth) {
  if (depth > kMaxDepth) return;
  DosFind f;
  int seen = 0;
  for (int rc = dos_find_first((dir + "\\*.*").c_str(), 0x16, &f); rc == DOS_OK && seen < kMaxEntries;
       rc = dos_find_next(&f), ++seen) {
    std::string name = f.name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "\\" + name;
    if (path.size() > 70) continue;
    if (f.attr & DOS_ATTR_DIRECTORY) {
      walk(path, depth + 1);
    } else {
      read_file(path);
    }
  }
}

void look(void) {
  char label[12];
  dos_get_label(1, label);
  DosMediaInfo info;
  dos_get_media_info(1, &info);
  DosFreeSpace fs{};
  if (dos_get_free_space(1, &fs) == DOS_OK && fs.free_clusters > fs.total_clusters) __builtin_trap();
  dos_drive_cmos_type(1);
  walk("A:", 0);
}

void write_some() {
  static const char kData[] = "written by the fuzz target, twice over: written by the fuzz target";
  int h = -1;
  bool whole = dos_create("A:\\FUZZ.TXT", 0, 0, &h) == DOS_OK;
  if (whole) {
    size_t done = 0;
    whole = dos_write(h, kData, sizeof kData, &done) == DOS_OK && done == sizeof kData;
    whole = dos_close(h) == DOS_OK && whole;
  }
  if (whole) {
    // A file in the root, all of whose calls succeeded, reads back as written.
    char back[sizeof kData + 8] = {};
    size_t got = 0;
    if (dos_open("A:\\FUZZ.TXT", DOS_READ, &h) == DOS_OK) {
      int rc = dos_read(h, back, sizeof back, &got);
      dos_close(h);
      if (rc == DOS_OK && (got != sizeof kData || std::string(back, got) != std::string(kData, sizeof kData)))
        __builtin_trap();
    }
  }
  dos_mkdir("A:\\FUZZDIR");
  dos_rename("A:\\FUZZ.TXT", "A:\\FUZZDIR\\MOVED.TXT");
  DosFind f;
  if (dos_find_first("A:\\*.*", 0x16, &f) == DOS_OK && !(f.attr & DOS_ATTR_DIRECTORY)) {
    std::string victim = std::string("A:\\") + f.name;
    dos_set_attr(victim.c_str(), 0);
    dos_delete(victim.c_str());
  }
  dos_set_label(1, "FUZZED");
  if (dos_create("A:\\FUZZDIR\\GROW.DAT", 0, 0, &h) == DOS_OK) {
    static char block[8192];
    size_t done = 0;
    dos_seek(h, 3000, DOS_SEEK_SET, nullptr);
    dos_write(h, block, sizeof block, &done);
    dos_seek(h, 100, DOS_SEEK_SET, nullptr);
    dos_write(h, block, 0, &done);  // cut
    dos_close(h);
  }
  dos_rmdir("A:\\FUZZDIR");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (scratch.dir.empty()) return 0;
  FILE* f = std::fopen(scratch.image.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  DriveTable table;
  char err[200];
  std::string text = "A: \"" + scratch.image + "\" image\n";
  if (drives_parse(text, '\n', scratch.dir, &table, err, sizeof err) != 0) __builtin_trap();
  dos_install_drives(table);  // a fresh mount for every input
  look();
  write_some();
  look();
  return 0;
}
