// DOS services over the drive table: the file-handle calls every layer above the
// platform uses in place of the host's file API. All calls return a DOS error code
// (0 = success); paths are DOS paths ("C:\DATA\FILES.DB", "FILES.DB", "..\X").
//
// Handles are small integers as DOS hands them out (0-4 are the standard devices;
// files get 5 and up). A handle opened with DOS_TEXT translates line ends: LF is
// written as CR LF; on reading CR LF (or a lone LF) arrives as LF and Ctrl-Z ends
// the file. Without DOS_TEXT the bytes pass unchanged.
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
// Writes count bytes; *done gets the number written (less on a full disk). A write
// of 0 bytes sets the file's length to the current position, as on DOS.
int dos_write(int handle, const void* buf, size_t count, size_t* done);
// Moves the file position; *position (may be null) gets the new position.
int dos_seek(int handle, int32_t offset, int origin, uint32_t* position);
// Writes the handle's buffers to the medium.
int dos_commit(int handle);
int dos_close(int handle);

// Translates a DOS path to the host path it stands for (for child programs and
// for the few places that must hand a host path to a host tool).
int dos_host_path(const char* dos_path, char* host, size_t host_size);
