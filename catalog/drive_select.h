// The catalogue mode every cataloguing routine shares, and the drive choice
// ("Select Drive") that cataloguing and the label editor start with.
//
// Process-wide state kept here:
//   catalog_mode   0 = none (a new volume); a drive letter = a known volume
//                  catalogued again, or the drive the label editor works on;
//                  '@' = volume named by a pseudonym or typed label; 2 = an
//                  update of a known catalogue; -1 = the label editor was
//                  escaped. Reset to 0 when a run ends.
#pragma once

extern int catalog_mode;

// The "Select Drive" pick box: "A: ", "B: " (not on a machine with a single
// floppy drive, where the single-drive byte is set to A:) and "?: ", the bar on
// `floppy_drive`. A or B is stored in `floppy_drive`. "?" asks for a drive
// letter in "Enter Drive" (refused with "Could not access drive" while a search
// for "X:*.*" finds nothing). Returns the drive letter in upper case, or -1 on
// Escape.
int select_drive();

// Whether the drive letter can be catalogued from: it is a drive of the machine
// and answers a free-space query. Asked without the critical-error prompt (a
// batch run has nobody to answer it); the program's prompt is installed again
// afterwards and critical_error is left 0.
bool drive_ready(char drive);
