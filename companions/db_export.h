// quarn-db export: every record of one of the program's tables (or any record
// file) as CSV (RFC 4180) or JSON Lines, with the stored values decoded, read in
// file order straight from the record file (engine/record_stream.h), and the
// delete list as one name a row. Texts are CP437 in the files and UTF-8 in the
// output (bytes 00h-1Fh and 7Fh are the control characters of the same number).
//
// Columns by table (a file stamp gives date, extension, conference, size):
//
//   | Table         | Columns                                                        |
//   |---------------|----------------------------------------------------------------|
//   | file database | description, filename, name, date, extension, conference,      |
//   |               | size, sources                                                  |
//   | catalogue     | filename, name, volume, directory, date, extension, conference,|
//   |               | size, rating, group, comment                                   |
//   | volume table  | volume, quarn_name, category, free_bytes, drive, bytes_used,   |
//   |               | files, catalogued, comment, disk_number, serial                |
//   | archive table | filename, name, crc, date, extension, conference, size,        |
//   |               | disk_number, archive, archive_extension                        |
//   | delete list   | filename                                                       |
//   | other         | every field as text, under its field name                      |
//
//   filename  as stored (without an extension that has a code); name: the full
//             file name; date: ISO 8601 (1994-03-07); extension: the coded
//             extension ("ZIP") or empty; volume: the label without its padding;
//             directory: the rest of the catalogue's "volume" field; free_bytes:
//             999999999 less the stored "free space"; catalogued: the ISO date of
//             the volume statistics; disk_number: the number; serial: "1A2B-3C4D",
//             empty when DOS could not give it; crc: eight hex digits.
//   sources   the names of the sources in the set, in source order, from the
//             home's quarn.cfg ("UNKNOWN" for source 0; a source the file does not
//             name by its number); without a quarn.cfg the numbers. CSV: joined by
//             ";". JSON: an array (of strings with names, of numbers without).
//
// A packed value that does not decode gives empty columns (JSON null) and counts
// as damaged.
#pragma once

#include <cstdio>
#include <string>

enum class ExportFormat { csv, json };

struct ExportSources {
  bool named = false;      // names from a quarn.cfg, else numbers
  std::string names[16];   // by source number; "" = not named
};

// Fills sources from the first 3158 bytes of a quarn.cfg image: source 0 is
// "UNKNOWN", sources 1 to 15 the names of source_names up to the first empty one,
// trailing blanks removed.
void export_sources_from_config(const unsigned char* image, size_t size, ExportSources* sources);

struct ExportResult {
  unsigned long rows = 0;
  unsigned long damaged = 0;  // values that did not decode, records missing values
  bool read_failed = false;   // reading stopped early (error or damaged record area)
  std::string message;        // why reading stopped
};

// Exports the record file at the DOS base path (".DB" added) to out.
// Returns false when the file cannot be opened (message in result).
bool export_records(const char* dos_base, ExportFormat format, const ExportSources& sources,
                    FILE* out, ExportResult* result);
// Exports the delete list (a bare index file) at a DOS path.
bool export_delete_list(const char* dos_path, ExportFormat format, FILE* out, ExportResult* result);
