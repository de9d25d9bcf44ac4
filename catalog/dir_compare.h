// Two commands that compare the files of a disk or a directory with the file
// table without changing any table. A file is known when its stored name (upper
// case, a known extension cut) is in "bbsfiles".
//
// "Floppy Directory" (File menu, Ctrl-F): after "Select Drive", the whole disk is
// walked as the cataloguing walk does (subdirectories before the files of the
// directory holding them; a directory is an entry whose attribute is exactly
// 10h and whose name does not begin with "."; every other entry of a search
// with the hidden, system and directory bits is a file) and each file is listed
// in one of two boxes side by side, from row 2 down to just above the status
// line: " File(s) in Database " (left) and " File(s) Not Found " (right). Each
// box ends with "Total Files %d"; the status line shows "Volume %s - Hit any key
// to continue" with the label ("No label"). A critical error ends the command
// quietly (the flag is cleared); the current drive and that drive's directory
// are put back.
//
// File line: "%.15s\%s" (directory without drive, empty for the root, and the
// name) when the directory has fewer than 16 characters, else "%.12s...\%s".
//
// "Analyze Directory" (Describe menu): after "Analyze " + `download_dir` is
// answered Yes, every ordinary file of `download_dir` (directory order) is
// looked up. Output files in `work_dir`, both created anew:
//
//   | File             | Lines                                                       |
//   |------------------|-------------------------------------------------------------|
//   | `analyze_name_1` | per known file: template 1; for a name holding ".ZIP"       |
//   |                  | templates 2 and 3; template 4; "rem"                        |
//   | `analyze_name_2` | per unknown file: "%-12.12s  %7ld  %.2d-%.2d-%.2d  *Not     |
//   |                  | Found*" (name, size, month, day, two-digit year)            |
//
// Templates (`analyze_templates`, four of up to 61 characters), expanded afresh
// on every run: "~dl" `download_dir`, "~zip" `archiver_dir`, "~arc"
// `archive_dir`, "~out" `work_dir`, "~fn" the file's name; each line ends with a
// newline. Status "Analysis complete" at the end; when an output file cannot be
// created, "Could not create " and its name (nothing is written).
//
// Rules:
//  1. A template is never used as a format: the file's name goes into every
//     "~fn" (and into a "%s" written in the template), "%%" gives "%", and every
//     other character, the inserted directories included, is written as it is.
#pragma once

#include <cstddef>
#include <string>

void floppy_directory();
void analyze_directory();

// The line of a file in the Floppy Directory boxes. Returns the length written.
int floppy_file_line(const char* dir, const char* name, char* out, size_t size);

// One template expanded for a file name, with its newline.
std::string expand_analyze_template(const char* tmpl, const char* name);
