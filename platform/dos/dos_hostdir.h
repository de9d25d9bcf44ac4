// The directory drive kind: a DOS drive that is a host directory. Names are
// mapped through platform/dos/dos_names.h; attributes live in the extended attribute
// user.DOSATTRIB ("0x20" text form) or, on a file system without user extended
// attributes, in the per-directory store file below; the label and serial number
// in a store file in the drive's root. File searches never show the store files.
//
//   | store file     | where          | content                                     |
//   |----------------|----------------|---------------------------------------------|
//   | .quarn.attr    | each directory | lines "HH NAME": hex attribute, host name   |
//   | .quarn.label   | drive root     | lines "label=XXXXXXXXXXX", "serial=HHHHHHHH" |
//
// The operations table is kHostDirOps (platform/dos/dos_internal.h).
#pragma once

#include <string>

#include "platform/dos/dos_names.h"

// Makes the directory kind keep attributes in .quarn.attr even where extended
// attributes work (for tests of that path).
void hostdir_force_attr_store(bool on);

// Forgets the cached name maps (after the host tree was changed behind the
// program's back; a changed directory is noticed by itself in most cases).
void hostdir_forget_names();

// The DOS name under which host_name appears in the host directory host_dir;
// false when it does not appear there.
bool hostdir_dos_name(const std::string& host_dir, const std::string& host_name, DosName* out);
