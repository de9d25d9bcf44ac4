// Splitting a DOS path into the parts the batch switches and the import's file
// prompt work with.
#pragma once

// The parts of a DOS path as the batch switches split it: drive ("C:"), directory
// ("\LISTS\"), name (up to 8 characters) and extension (".LST", up to 4 with the
// dot). Longer parts are cut.
struct DosPathParts {
  char drive[3];
  char dir[66];
  char name[9];
  char ext[5];
};
void split_dos_path(const char* path, DosPathParts* parts);
