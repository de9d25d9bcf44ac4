// The file manager's commands on files: copy, move, delete, the archive
// attribute and extract, over the tagged entries when any are tagged, else over
// the entry under the bar; and the View command's outside viewer.
//
// Each command that acts on tagged entries untags every one as it takes it, and
// returns true when the directory is to be read again.
//
// Copy and Move ask for a destination in a dialog (rows 11 to 13, columns 15
// to 72): "Directory", 40 path characters in upper case, checked with
// check_directory, F2 the directory chooser; the text typed is kept for the
// next time. One file is copied with copy_file onto the same name in the
// destination:
//   - "File cannot be copied to itself" when the destination is the directory
//     shown, or when source and target are one file however they are named
//     (another drive letter for the same folder): nothing is written;
//   - "Not enough free space on destination drive" when the file is larger than
//     the destination drive's free space;
//   - "Unable to copy" when copy_file fails;
//   - onto A: or B:, `fill_verify` set: "Verifying", the CRC-32 of both files
//     compared, "CRC Error" or "OK"; `fill_mark` 1: the source's archive bit is
//     cleared after a good copy;
//   - a critical error meanwhile makes the copy a failed one (critical_error is
//     cleared, no "OK").
// Move on one drive renames ("Could not move file"); onto another drive it
// copies and then deletes the source (a single file after "Delete NAME?"),
// never after a failed copy ("File not deleted" when the delete fails).
#pragma once

#include <cstddef>

#include "tools/manager/fm_entries.h"

// dir + "\" + name, without a second backslash after a root ("C:\").
void fm_join(const char* dir, const char* name, char* out, size_t size);

// "c" and "m". directory is the full path of the directory shown.
bool fm_copy(FmList* list, int current, const char* directory, bool move);
// "d": "Delete tagged files?" with tags, else "Delete NAME?" for a file; an
// empty directory is removed without a question ("Could not remove directory").
bool fm_delete(FmList* list, int current, const char* directory);
// "s" (on = false) and "r" (on = true): the archive attribute.
bool fm_set_archive(FmList* list, int current, const char* directory, bool on);
// "x": unpacks the archive of the entry into work_dir \ its name without the
// extension, with the helper for its type (ZIP, PAK, LZH, ARC, ARJ; other
// types: "Invalid archive type"). True when the directory shown is the work
// directory (it has a new subdirectory).
bool fm_extract(const char* entry, const char* directory);

// One file copied as Copy copies it (the rules above). Returns true when the
// copy is whole (and verified where asked).
bool fm_copy_one(const char* directory, const char* name, const char* destination);
