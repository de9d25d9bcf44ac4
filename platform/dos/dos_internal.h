// Shared inside the DOS services layer only (platform/dos/dos*.cpp): the process-wide
// DOS state (drive table, current drive and directories, handle table, DTA,
// critical-error handler) and the operations table every drive kind provides.
//
// Every operation of a kind but the handle operations (read to set_time) is
// called right after its ready, which mounts or checks the medium.
//
// Paths handed to a drive kind are canonical and drive-relative: "\" or
// "\DATA\FILES.DB", components cut to 8.3 and separated by '\'. They keep the
// caller's case, so that a file the program creates gets the name it gave; a
// kind looks names up without regard to case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_device.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"

struct Drive;

// One directory entry as a search reports it.
struct DosEntry {
  DosName name;
  uint8_t attr = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
};

struct DriveOps;

// An open file of a drive kind.
struct DosFileRef {
  int fd = -1;                     // the kind's own: a host fd, or an index of its table
  const DriveOps* ops = nullptr;   // the kind that opened it
};

// What a drive's medium tells of itself.
struct DosMedium {
  int cmos = 0;        // CMOS floppy type of the drive it was made for, 0 for none
  bool fat12 = false;  // its file system is FAT12 (else FAT16)
};

// How a kind's open treats a missing or existing file.
enum : int { DOS_OPEN_EXISTING = 0, DOS_OPEN_CREATE = 1, DOS_OPEN_CREATE_NEW = 2 };

// Every call returns a DOS error code. The codes DOSERR_WRITE_PROTECT,
// DOSERR_NOT_READY, DOSERR_WRITE_FAULT, DOSERR_READ_FAULT and
// DOSERR_GENERAL_FAILURE are critical errors: the caller offers them to the
// critical-error handler and may call again.
struct DriveOps {
  int (*ready)(Drive& d);
  int (*open)(Drive& d, const std::string& path, unsigned access, int disposition, unsigned attr,
              DosFileRef* f);
  int (*read)(Drive& d, DosFileRef& f, void* buf, size_t count, size_t* done);
  int (*write)(Drive& d, DosFileRef& f, const void* buf, size_t count, size_t* done);
  int (*seek)(Drive& d, DosFileRef& f, int64_t offset, int origin, uint64_t* position);
  int (*truncate)(Drive& d, DosFileRef& f);  // at the current position
  int (*commit)(Drive& d, DosFileRef& f);
  int (*close)(Drive& d, DosFileRef& f, bool written);
  int (*get_time)(Drive& d, DosFileRef& f, uint16_t* time, uint16_t* date);
  int (*set_time)(Drive& d, DosFileRef& f, uint16_t time, uint16_t date);
  // Entries of a directory in order, "." and ".." first below the root.
  int (*list)(Drive& d, const std::string& dir, std::vector<DosEntry>* out);
  int (*stat)(Drive& d, const std::string& path, DosEntry* out);
  int (*remove)(Drive& d, const std::string& path);
  int (*rename)(Drive& d, const std::string& from, const std::string& to);
  int (*mkdir)(Drive& d, const std::string& path);
  int (*rmdir)(Drive& d, const std::string& path);
  int (*set_attr)(Drive& d, const std::string& path, unsigned attr);
  int (*free_space)(Drive& d, DosFreeSpace* out);
  // Label and serial; label is 11 blank-padded characters, "" when none.
  int (*get_volume)(Drive& d, char label[12], uint32_t* serial, bool* has_serial);
  // A null label deletes the label.
  int (*set_volume)(Drive& d, const char* label);
  int (*host_path)(Drive& d, const std::string& path, std::string* out);
  int (*medium)(Drive& d, DosMedium* out);
};

struct FatVolume;  // platform/dos/fat_internal.h

struct Drive {
  DriveSpec config;
  const DriveOps* ops = nullptr;  // null: no such drive
  std::string cwd = "\\";
  std::shared_ptr<FatVolume> image;  // a disk-image drive: the disk mounted, null before
};

struct DosHandle {
  bool used = false;
  int drive = -1;     // -1 for a device
  int device = DOS_DEV_NONE;  // with drive -1: which device (platform/dos/dos_names.h)
  int device_fd = -1; // CON: host fd written without a console; printer: the job's fd
  bool owns_fd = false;       // device_fd is closed with the handle
  std::string spool;          // printer job for the printer: its host file
  DosFileRef ref;
  unsigned access = 0;
  bool text = false;
  bool written = false;
  bool ctrl_z = false;               // text mode: Ctrl-Z seen, reads give 0
  std::array<uint8_t, 512> rbuf{};   // text mode read-ahead (raw bytes)
  size_t rpos = 0, rlen = 0;
};

constexpr int kDosMaxHandles = 255;

struct DosState {
  bool ready = false;
  std::array<Drive, 26> drives;
  int current = 2;
  std::array<DosHandle, kDosMaxHandles> handles;
  DosCriticalHandler critical = nullptr;
  void* dta = nullptr;
  std::string program_path;  // DOS path of the program, "" before dos_startup
  std::array<std::string, 3> printer_files;  // LPT1-LPT3 from the drive table
  const DosConsole* console = nullptr;
  const DosPrinter* printer = nullptr;
  std::string con_line;  // the rest of the last line read from CON
};

// The state, set up with the default drive table on first use.
DosState& dos_state();

// The directory drive kind (platform/dos/dos_hostdir.cpp).
extern const DriveOps kHostDirOps;
// The disk-image drive kind (platform/dos/fat_ops.cpp).
extern const DriveOps kFatImageOps;
// Its reads and writes at an offset, leaving the handle's position where it is.
int hostdir_read_at(Drive& d, DosFileRef& f, uint64_t offset, void* buf, size_t count, size_t* done);
int hostdir_write_at(Drive& d, DosFileRef& f, uint64_t offset, const void* buf, size_t count, size_t* done);
// Its region locks (dos_lock).
int hostdir_lock(Drive& d, DosFileRef& f, uint32_t offset, uint32_t count, bool lock);

// A parsed DOS path.
struct DosPath {
  int drive = 0;            // 0 = A:
  std::string path;         // canonical, drive-relative, "\" for the root
};

// Parses and canonicalises a DOS path against the drive's current directory.
// allow_wild accepts wildcards in the last component. Errors: DOSERR_BAD_DRIVE,
// DOSERR_PATH_NOT_FOUND (bad component, ".." above the root, too long).
int dos_parse_path(const char* path, bool allow_wild, DosPath* out);

// Splits "\A\B" into "\A" and "B"; the root has an empty name.
void dos_split(const std::string& path, std::string* dir, std::string* name);

// Runs op until it succeeds, fails with a non-critical error, or the handler
// answers Fail. writing and area build the AH byte.
template <typename F>
int dos_with_retry(int drive, bool writing, int area, F op);

// Critical error code for a DOS error, -1 for a non-critical error.
int dos_critical_code(int err);
// Asks the handler; true means retry.
bool dos_ask_critical(int err, int drive, bool writing, int area);

template <typename F>
int dos_with_retry(int drive, bool writing, int area, F op) {
  for (;;) {
    int rc = op();
    if (dos_critical_code(rc) < 0) return rc;
    if (!dos_ask_critical(rc, drive, writing, area)) return rc;
  }
}

// Looks up a drive; DOSERR_BAD_DRIVE when absent.
int dos_drive(int drive, Drive** out);

// Critical areas.
enum : int { DOS_AREA_DOS = 0, DOS_AREA_FAT = 1, DOS_AREA_DIR = 2, DOS_AREA_DATA = 3 };

// Character devices (platform/dos/dos_device.cpp). open sets up the device fields of
// a fresh handle; read and write move raw bytes; close ends a printer job.
int dos_device_open(int device, DosHandle* h);
int dos_device_read(DosHandle& h, void* buf, size_t count, size_t* done);
int dos_device_write(DosHandle& h, const void* buf, size_t count, size_t* done);
int dos_device_close(DosHandle& h);
// The device a DOS path names (*device = that of its last component, DOS_DEV_NONE
// for none), with the directory before it checked as rule 1 of
// platform/dos/dos_device.h asks. Returns a DOS error code.
int dos_device_of_path(const char* path, const DosPath& parsed, int* device);

// Host error number to DOS error; missing is the code for ENOENT (2 or 3).
int dos_from_errno(int err, int missing);

// DOS packed date/time <-> host time (local time).
void dos_pack_time(int64_t host_seconds, uint16_t* time, uint16_t* date);
int64_t dos_unpack_time(uint16_t time, uint16_t date);
