// Description files: the descriptions of the file table written into text files
// that go with the files themselves. The Describe menu's "Input File List" (a
// listing for the names of a list file), "4DOS Description" (the descript.ion
// file of a directory), "Describe Floppy" (a listing of a whole disk) and "Report
// Options" (whether the listings carry the catalogue information), and the batch
// switches -4 and -o.
//
// descript.ion (the description file of the 4DOS and NDOS shells), one line per
// ordinary file of the directory (no hidden, system or directory entries) that
// the file table knows, in DOS order:
//
//   "%s %-s\n"   the name as DOS lists it, one blank, the description with its
//                first letter upper case, cut to descript_width characters (0 in
//                the configuration: 40, from then on for the run)
//
//   The file is made anew each time and gets the hidden attribute.
//
// Listings (Input File List, -o, Describe Floppy) are catalogue report lines
// (app/core/report_line.h) appended to the output file:
//
//   | Listing         | Entry per name the file table holds        | Info option   |
//   |-----------------|--------------------------------------------|---------------|
//   | Input File List | the file record's stamp, description and   | info_input_   |
//   |                 | sources; the "volume" of the first         | list          |
//   |                 | catalogue record of that name              |               |
//   | Describe Floppy | the file record's stamp, description and   | info_floppy   |
//   |                 | sources, no volume                         |               |
//
//   A name of a list is the first 12 characters of its line (lines are read up to
//   131 characters; the rest of a longer line is passed over), upper case, up to
//   the first blank; a coded extension is cut off (the excluded extensions are not
//   consulted). Names the file table does not hold give no entry; on a floppy they
//   give "%-12.12s  %7ld  %.2d-%.2d-%.2d  Not in Quarn Catalog\n" (the name, the
//   size and the date of the directory entry).
//
// A floppy is described depth first: the subdirectories of a directory (entries
// whose attribute is exactly the directory bit and whose name does not begin with
// ".") before its entries; its entries include hidden and system files, and
// directories with other bits (a hidden directory is listed, not entered).
//
// Status texts: "Invalid filename", "Invalid input filename", "Invalid output
// filename", "Destination is the source file", "Creating output file", "Output
// file created", "Invalid directory", "Creating 4DOS description", "4DOS
// description created", "No file specification specified", "Could not open output
// file", "Could not access drive", "Creating floppy disk description file",
// "Floppy disk description file created", "Not enough memory"; the question "File
// exists. Append?".
//
// Rules:
//  1. Nothing is written when an input cannot be opened.
//  2. An output file is only appended to; a listing never writes into the file it
//     reads (the two are compared as files through the DOS layer).
//  3. Every drive's current directory and the current drive are the same after a
//     command as before it.
#pragma once

struct DosStream;

// The listing for the names of a list: reads input line by line and appends an
// entry for every name the file table holds to output, with the include-info flag
// info_input_list. Both streams are closed at the end. Returns the number of
// entries written.
int list_to_descriptions(DosStream* input, DosStream* output);

// Writes descript.ion in the directory (resolved by check_directory,
// tools/dir_chooser.h). Returns 0, or 1 after "Invalid directory".
int write_descript_ion(const char* directory);

// Appends the entries of the current directory of the current drive and of all
// its subdirectories to the open file. Returns the number of entries written.
int describe_tree(DosStream* output);

// Describe, "Input File List": "Source Filename" and "Dest.  Filename" (screen
// rows 11-14, columns 14-73); a destination without drive or directory is made in
// work_dir.
void describe_input_list();
// Describe, "4DOS Description": "Directory" (screen rows 11-13, columns 11-67),
// pre-filled with archive_dir, F2 the directory chooser.
void describe_4dos();
// Describe, "Describe Floppy": "Filename" (screen rows 11-13, columns 15-72), then
// the drive ("Select Drive").
void describe_floppy();
// Describe, "Report Options" (Ctrl-R): the four report information options
// (app/core/report_line.h) in a form at screen rows 7-14, columns 12-52. A second
// call while the form is open does nothing.
void report_info_options();
