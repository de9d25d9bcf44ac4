// Two services for fields in which the user types a directory: the directory
// chooser, bound to F2 while such a field is edited, offers the directories the
// configuration names; the path check turns what was typed into a full drive and
// directory path, or refuses it.
#pragma once

#include <cstddef>

struct Form;

enum : int {
  CHECK_DIR_OK = 0,         // the text now holds the full path
  CHECK_DIR_UNUSABLE = 1,   // the drive or the directory cannot be used
  CHECK_DIR_BAD_DRIVE = -2, // the drive part is not a letter
  CHECK_DIR_ROOM = 66,      // characters of room the text needs
};

// The chooser as a form key function (bind it to F2 with form_bind_key): a pick
// list of work_dir, download_dir, archive_dir, list_dir, qwk_dir, user_dir and
// xref_dir, the last choice preselected. A choice is typed into the active field
// (Home, Ctrl-U, the directory, Enter); Esc leaves the field as it is.
int choose_directory(Form* form, int field, int key);

// Checks a typed directory. Requires: path has room for CHECK_DIR_ROOM characters
// and its NUL (size says how much). Every drive's current directory and the current
// drive are the same afterwards as before. On a drive that cannot be read the
// status line says "Cancelled" (after a Cancel in the critical-error prompt) or
// "Invalid destination".
int check_directory(char* path, size_t size);
