// The directory drive kind: a DOS drive that is a host directory. Names are
// mapped through platform/dos/dos_names.h; attributes live in the extended attribute
// user.DOSATTRIB ("0x20" text form) or, where that cannot be written, in the
// per-directory store file .quarn.attr; the label and serial number in a store
// file in the drive's root. File searches never show the store files; their
// layouts are in platform/dos/dos_hoststore.h.
//
//   | store file     | where          | holds                                         |
//   |----------------|----------------|-----------------------------------------------|
//   | .quarn.attr    | each directory | attributes and packed times, where no xattr    |
//   | .quarn.names   | each directory | the 8.3 names given to host names              |
//   | .quarn.label   | drive root     | label and serial number                        |
//
// Names stay with their host files. Each directory has a book for the run: the
// names its files were shown under, the names its store records, and the
// aliases of files that are gone (no new file takes them in this run). When a
// directory is read again, a file keeps the name it had; new files get names by
// the rules of dos_names.h. A search that shows a directory whose names changed
// writes its store (once, not per entry); a read-only drive, or a folder that
// cannot take the store, keeps the names in memory only. The next run reads the
// store and gives every file the name it had.
//
// Symbolic links are followed only to places inside the drive's folder, and
// never to a directory the path already passes through (the folder holding the
// link or one above it); other links are not shown and cannot be opened, and
// nothing is made through them. The free-space walk of a declared-capacity
// drive follows no links.
//
// The operations table is kHostDirOps (platform/dos/dos_internal.h).
#pragma once

#include <string>

#include "platform/dos/dos_names.h"

// Makes the directory kind keep attributes and packed times in .quarn.attr even
// where extended attributes work (for tests of that path).
void hostdir_force_attr_store(bool on);

// Forgets every name given in this run (the cached maps and the books), as a new
// start of the program would; the name stores on disk stay. For tests.
void hostdir_forget_names();

// The DOS name under which host_name appears in the host directory host_dir;
// false when it does not appear there.
bool hostdir_dos_name(const std::string& host_dir, const std::string& host_name, DosName* out);
