// The QWK new-files import: a packet from qwk_dir whose archiver is found from its
// headers (lists/archive_type.h) has its NEWFILES.DAT unpacked into work_dir by the
// matching utility, and that list is imported for the source whose name is
// closest to the packet's name. NEWFILES.DAT is deleted after the import.
//
// Results of unpack_new_files:
//   0    NEWFILES.DAT was extracted
//   -1   the packet is none of ZIP, ARC/PAK, LZH, ARJ ("Unknown archive type"),
//        or the utility could not be run ("%s not found", "Not enough memory
//        for %s", "Other %s error")
//   -2   the packet holds no NEWFILES.DAT ("Missing NEWFILES.DAT")
//   n>0  the utility's exit code ("Error - %s return code %d")
//
// Batch exit codes (batch_import_packet): 0 imported, 34 the import could not
// start, 71 result -1, 31 any other failure.
#pragma once

// The "Unarc/Import Newfiles" entry.
void import_qwk_packet();

// Extracts NEWFILES.DAT from the packet into work_dir (tables closed around the
// utility). Messages go to the status line and, for utility failures and the
// start, to the activity log.
int unpack_new_files(const char* packet_path);

// The source preselected for a packet: the one whose name is closest to the
// packet's base name (the later on a tie), from source_table. 1 when no name
// is configured.
int preselect_source(const char* packet_path);

// The "-u" batch job for a source and an existing packet. Returns the exit code.
int batch_import_packet(int source, const char* packet_path);
