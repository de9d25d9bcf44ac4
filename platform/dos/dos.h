// platform/dos: the DOS machine the program runs on. Everything here speaks the
// host (POSIX, the host file system, child processes) below and DOS above:
//   dos.h          file-handle calls, directories, find first/next, attributes, times
//   dos_volume.h   free space, volume labels (extended FCBs), serial numbers
//   dos_stream.h   buffered text streams over DOS handles
//   dos_names.h    8.3 names, FCB form, wildcard matching
//   dos_device.h   the devices NUL, CON, PRN, LPT1-3, AUX, COM1-4
//   drives.h       the drive table (quarn.drives, QUARN_DRIVES) and its file format
//   dos_hostdir.h, dos_hoststore.h   the folder drive kind and its hidden stores
//   fat_image.h    the disk-image drive kind (FAT12/16 images and block devices)
//   machine.h      what the BIOS and hardware report: DOS version, memory, floppies,
//                  model, ticks, speaker, Windows
//   ems_driver.h   the emulated LIM 4.0 expanded-memory driver
//   runner.h       child programs by their DOS names, with an argument vector
//   runner_stage.h copies of files inside disk images for child programs
//   ascii_case.h   DOS case folding
// Nothing here knows the screen: the text-window kit (platform/kit) sits above this
// room and reaches it only through these headers. docs/drives.md and
// docs/machine.md say how drives and the machine map onto the host.
//
// DOS services over the drive table: the file-handle calls every layer above the
// platform uses in place of the host's file API. All calls return a DOS error code
// (0 = success); paths are DOS paths ("C:\DATA\FILES.DB", "FILES.DB", "..\X").
//
// Handles are small integers as DOS hands them out (0-4 are the standard devices;
// files get 5 and up). A handle opened with DOS_TEXT translates line ends: LF is
// written as CR LF; on reading CR LF (or a lone LF) arrives as LF and Ctrl-Z ends
// the file. Without DOS_TEXT the bytes pass unchanged. The handle table holds 255
// handles.
//
// Until dos_startup or dos_install_drives runs, the drive table is the default:
// C: = the host directory the process is in, current directory C:\. Tests make a
// temporary directory their drive C: with drives_default(dir, &t) and
// dos_install_drives(t) (platform/dos/drives.h).
//
// Device names (NUL, CON, PRN, AUX, LPT1-LPT3, COM1-COM4) open devices, never
// files: platform/dos/dos_device.h.
//
// Drive-level services (free space, labels, serial numbers) are in
// platform/dos/dos_volume.h; buffered text streams in platform/dos/dos_stream.h; the drive
// table and its file format in platform/dos/drives.h; docs/drives.md says how drives
// map onto the host.
#pragma once

#include <cstddef>
#include <cstdint>

// DOS error codes, numbered as DOS numbers them.
enum : int {
  DOS_OK = 0,
  DOSERR_BAD_FUNCTION = 1,
  DOSERR_FILE_NOT_FOUND = 2,
  DOSERR_PATH_NOT_FOUND = 3,
  DOSERR_TOO_MANY_FILES = 4,
  DOSERR_ACCESS_DENIED = 5,
  DOSERR_BAD_HANDLE = 6,
  DOSERR_NO_MEMORY = 8,
  DOSERR_BAD_ACCESS_CODE = 12,
  DOSERR_BAD_DATA = 13,
  DOSERR_BAD_DRIVE = 15,
  DOSERR_CURRENT_DIR = 16,
  DOSERR_NOT_SAME_DEVICE = 17,
  DOSERR_NO_MORE_FILES = 18,
  DOSERR_WRITE_PROTECT = 19,
  DOSERR_NOT_READY = 21,
  DOSERR_SEEK = 25,
  DOSERR_WRITE_FAULT = 29,
  DOSERR_READ_FAULT = 30,
  DOSERR_GENERAL_FAILURE = 31,
  DOSERR_SHARING = 32,
  DOSERR_LOCK_VIOLATION = 33,
  DOSERR_DISK_FULL = 39,
  DOSERR_FILE_EXISTS = 80,
  DOSERR_CANNOT_MAKE = 82,
};

// Open modes: the access code in the low two bits, as DOS takes it, plus the
// text-mode flag of the C run-time.
enum : unsigned {
  DOS_READ = 0,
  DOS_WRITE = 1,
  DOS_READWRITE = 2,
  DOS_TEXT = 0x4000,
};

// Seek origins.
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// File attributes (the directory entry's attribute byte).
enum : unsigned {
  DOS_ATTR_READONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_VOLUME = 0x08,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

// Opens an existing file.
int dos_open(const char* path, unsigned mode, int* handle);
// Creates a file (or truncates an existing one) with the given attributes and opens
// it for reading and writing; flags may hold DOS_TEXT.
int dos_create(const char* path, unsigned attr, unsigned flags, int* handle);
// As dos_create, but fails with DOSERR_FILE_EXISTS when the file exists.
int dos_create_new(const char* path, unsigned attr, unsigned flags, int* handle);
// Reads up to count bytes; *done gets the number read (0 at end of file).
int dos_read(int handle, void* buf, size_t count, size_t* done);
// Writes count bytes; *done gets the number written. On a full disk *done is less
// than count and the call returns DOSERR_DISK_FULL. A write of 0 bytes sets the
// file's length to the current position, as on DOS.
int dos_write(int handle, const void* buf, size_t count, size_t* done);
// Moves the file position; *position (may be null) gets the new position.
int dos_seek(int handle, int32_t offset, int origin, uint32_t* position);
// A read or write of count bytes at offset, as dos_seek to offset followed by
// dos_read or dos_write, in one call where the drive kind can make it (the
// folder kind makes it without moving the handle's position). Text handles and
// devices take the seek and the plain call. The handle's position afterwards is
// not defined: seek before a plain read or write. A write of 0 bytes sets the
// file's length to offset.
int dos_read_at(int handle, uint32_t offset, void* buf, size_t count, size_t* done);
int dos_write_at(int handle, uint32_t offset, const void* buf, size_t count, size_t* done);
// Function 5Ch: locks (lock true) or unlocks count bytes from offset of an open
// file against other programs. A region another program holds locked gives
// DOSERR_LOCK_VIOLATION; a lock is let go at unlock, at close and when the
// program ends however it ends. Locks are kept on folder drives (a host lock
// on the open file, which other processes see); elsewhere the call succeeds
// and keeps nothing.
int dos_lock(int handle, uint32_t offset, uint32_t count, bool lock);
// Writes the handle's buffers to the medium.
int dos_commit(int handle);
int dos_close(int handle);

// Translates a DOS path to the host path it stands for (for child programs and
// for the few places that must hand a host path to a host tool).
int dos_host_path(const char* dos_path, char* host, size_t host_size);
// Whether two DOS paths name one and the same existing file: *same is true when
// both exist and are one file of the host, however differently they are spelled
// (another drive standing for the same folder, another case, "..", a relative
// path). A path that names no existing file is never the same as another. The
// result is a DOS error of a path that cannot be parsed (a missing drive, a
// malformed name), else DOS_OK.
int dos_same_file(const char* a, const char* b, bool* same);

// ---------------------------------------------------------------------------
// Drives, directories and names.
//
// Drive numbers: calls named after DOS functions that take "0 = default drive,
// 1 = A:" say so; dos_get_drive / dos_set_drive count from 0 = A:, as DOS
// functions 19h and 0Eh do. DOS paths accept '/' as well as '\'. Current
// directories are kept per drive, as DOS keeps them, in the form "\DATA\FILES"
// ("\" for the root).

struct DriveTable;  // platform/dos/drives.h

// Loads the drive table (QUARN_DRIVES, else quarn.drives in the host directory the
// process was started in, else C: = that directory) and makes drive Z: the
// program's own directory (from argv0) unless the table names Z:. In an installed
// tree (platform/dos/program_layout.h) Z: is instead the read-only folder of the
// help files and the program's path is Z:\QUARN. A malformed table gives
// DOSERR_BAD_DATA and a message naming the line in msg.
int dos_startup(const char* argv0, char* msg, size_t msg_size);
// Replaces the drive table (closing no handles); the current directory of every
// drive becomes its root and the current drive the table's start drive. A file
// handle whose drive letter now is another kind of drive (a folder become an
// image, or the other way) fails its calls with DOSERR_BAD_HANDLE; its close
// still frees it.
int dos_install_drives(const DriveTable& table);
// The program's own path on its drive ("Z:\QUARN"), from the argv0 given to
// dos_startup; DOSERR_FILE_NOT_FOUND before it.
int dos_program_path(char* out, size_t out_size);

int dos_get_drive();                             // 0 = A:
int dos_set_drive(int drive, int* last_drive);   // 0 = A:; *last_drive (may be null) = 26
int dos_chdir(const char* path);                 // of the drive the path names
int dos_getcwd(int drive, char* out, size_t out_size);  // drive 0 = default, 1 = A:
// Canonical form of a path, as DOS function 60h gives it: "c:files" with C:'s
// current directory \DATA gives "C:\DATA\FILES"; "." and ".." resolved, upper case.
// Wildcards in the last component are kept.
int dos_truename(const char* path, char* out, size_t out_size);

int dos_delete(const char* path);
// Renames or moves a file or directory within one drive; DOSERR_NOT_SAME_DEVICE
// across drives, DOSERR_ACCESS_DENIED when the target exists.
int dos_rename(const char* from, const char* to);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);

// Attributes (function 43h): read-only, hidden, system, archive; directory and
// volume bits are read-only information and are ignored when setting.
int dos_get_attr(const char* path, unsigned* attr);
int dos_set_attr(const char* path, unsigned attr);
// Date and time of an open file (function 57h), DOS packed: date = (year - 1980)
// << 9 | month << 5 | day, time = hour << 11 | minute << 5 | second / 2, local time.
int dos_get_ftime(int handle, uint16_t* time, uint16_t* date);
int dos_set_ftime(int handle, uint16_t time, uint16_t date);

// File search (functions 4Eh / 4Fh). The structure plays the role of the DTA:
// the caller keeps it between the calls; the search state is inside it.
// Normal files always match; hidden, system and directory entries only when the
// mask holds their bit; the volume label (in the root only) when the mask holds
// 08h, and nothing else when the mask is exactly 08h. "." and ".." come first in
// a subdirectory; the rest follows in sorted host-name order.
struct DosFind {
  // search state
  uint8_t drive;          // 0 = A:
  uint8_t search_attr;
  char pattern[11];       // FCB form
  char dir[80];           // canonical directory, "\DATA"
  uint32_t next;          // index of the next entry to look at
  uint32_t search_id;     // the listing this search walks (0 = list again)
  bool label_done;
  // result
  uint8_t attr;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
};
int dos_find_first(const char* filespec, unsigned attr, DosFind* find);
int dos_find_next(DosFind* find);

// ---------------------------------------------------------------------------
// Critical errors (interrupt 24h). A drive whose medium is absent, a write to a
// write-protected drive and host I/O errors call the installed handler with the
// critical error code (0 write protect, 2 drive not ready, 10 write fault,
// 11 read fault, 12 general failure), the AH byte (bit 0 = writing, bits 1-2 =
// area: 0 DOS, 1 FAT, 2 directory, 3 data) and the drive (0 = A:). The handler
// answers DOS_CRIT_RETRY (the operation is repeated) or DOS_CRIT_FAIL (the call
// returns its DOS error: 19, 21, 29, 30 or 31); DOS_CRIT_IGNORE counts as Fail.
// Without a handler every critical error fails.
enum : int { DOS_CRIT_IGNORE = 0, DOS_CRIT_RETRY = 1, DOS_CRIT_FAIL = 3 };
using DosCriticalHandler = int (*)(int code, unsigned ah, int drive);
void dos_set_critical_handler(DosCriticalHandler handler);
