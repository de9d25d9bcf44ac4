// Volume labels: reading, creating, renaming and deleting a drive's DOS label
// through extended FCBs, the template increment that turns DISK 001 into the
// first DISK nnn not yet in the volume table, the "Label Disk" editor and the
// label-template pick list bound to F2 in every label field.
//
// Extended FCB and private DTA (both static, 44 bytes; see platform/dos/dos_volume.h):
//
//   | offset | size | FCB for search / create        | DTA after a search           |
//   |--------|------|--------------------------------|------------------------------|
//   | 0      | 1    | FFh                            | FFh                          |
//   | 1      | 5    | zero                           | zero                         |
//   | 6      | 1    | 08h (volume label)             | 08h                          |
//   | 7      | 1    | drive, 1 = A:                  | drive, 1 = A:                |
//   | 8      | 11   | "???????????" / the new label  | the label found              |
//   | 24     | 11   | zero                           | rename: the new label        |
//
// A template is a label of exactly two blank-separated words whose second word
// begins with a decimal digit; the second word's length fixes the number's width
// (DISK 001: three digits, numbers 0 to 999).
//
// Process-wide state kept here: the template list collected from
// `label_templates` on first use of the pick list, and the entry chosen last.
//
// Rules:
//  1. A label read from a disk is always 11 characters, blank padded.
//  2. A label written is cut to 11 characters and blank padded.
//  3. After a critical error the label routines show nothing and leave the
//     critical-error flag (critical_error, app/core/screen.h) set for the caller.
#pragma once

#include "platform/kit/form.h"

enum : int { LABEL_LENGTH = 11 };

// next_template_label results.
enum : int {
  TEMPLATE_NONE = 0,     // `label_template` is not a template, or the number ran out
  TEMPLATE_EMPTY = 1,    // the catalogue table is empty: nothing done
  TEMPLATE_FREE = 3,     // the template is not in the volume table as it stands
  TEMPLATE_RAISED = 5,   // its number was raised to the first free one
};

// True for a character no volume label may hold: : . \ * ? ; , = + < > | / [ ] "
bool label_char_invalid(char c);

// Reads the label of drive letter (upper case 'A' to 'Z'). Returns true with the
// 11-character label in label; false (label empty) for another letter, when the
// drive has no label, or after a critical error.
// Requires: label holds LABEL_LENGTH + 1 bytes.
bool read_volume_label(char drive, char* label);

// Writes label to the drive: an empty label deletes the existing one, any other
// renames the existing label or creates one. Returns 1 on success, 0 on failure
// ("Existing label invalid" when DOS refuses the rename or delete, "Error writing
// label" when it refuses the create; nothing after a critical error).
// Requires: label is NUL-terminated.
int write_volume_label(char drive, const char* label);

// Raises the number of the template in `label_template` (in place) until the
// label is not a volume key of the volume table. Returns TEMPLATE_*; when the
// number would need more digits than the template has, "Maximum label increment
// reached" is shown and TEMPLATE_NONE returned with the last label tried kept.
int next_template_label();

// The "Label Disk" operation. The drive is catalog_mode (catalog/drive_select.h)
// when that is not 0, else the user's choice. Returns 1 when the disk was
// labelled or its label deleted, 0 when nothing changed or writing failed, -1
// when the user escaped (catalog_mode is then -1 if the field was escaped).
int edit_volume_label();

// The template pick list, as a form key function for F2 in a label field: on
// Enter it queues Home, Ctrl-U, the template's characters and Enter so that the
// field is emptied, filled and accepted. Returns FORM_KEY_CONTINUE.
int label_template_key(Form* form, int field, int key);

// Forgets the collected template list and the last choice (a new configuration).
void label_templates_reset();
