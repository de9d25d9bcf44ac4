// Where the program's own files are: the folder of its help files (QUARN.HLP,
// QUSETUP.HLP), which becomes drive Z:, and the folder of the helper programs
// (PKUNZIP.EXE and the others). Both follow from the host path of the running
// program, with no environment variable.
//
//   | Layout    | Recognised by                         | Data folder (Z:)  | Helper folder    |
//   |-----------|---------------------------------------|-------------------|------------------|
//   | own folder| QUARN.HLP beside the program, or      | the program's     | the program's    |
//   |           | neither layout's help file found      | folder            | folder           |
//   | installed | no QUARN.HLP beside the program, and  | BIN/REL_DATA      | BIN/REL_HELPERS  |
//   |           | BIN/REL_DATA/QUARN.HLP exists         |                   |                  |
//
// BIN is the program's folder; REL_DATA and REL_HELPERS are the data and helper
// folders relative to the folder of the programs, fixed by the build from the
// install directories (share/quarn and libexec/quarn below the prefix: from
// PREFIX/bin they are ../share/quarn and ../libexec/quarn). A build tree
// (build/bin holds QUARN.HLP and the helpers) is the first layout, so is a copy of
// that folder anywhere; `cmake --install` and the Debian package give the second.
//
// The installed helper folder is never the folder of the programs: a search there
// would find the host's own arj or lha (names match without regard to case) in
// place of the helpers.
#pragma once

#include <string>

struct ProgramLayout {
  bool installed = false;
  std::string program_dir;  // host folder of the running program
  std::string data_dir;     // host folder of the help files
  std::string helper_dir;   // host folder of the helper programs
};

// The layout for the program at this absolute host path (symbolic links already
// resolved). The folders come back without a trailing '/' ("/" for the root) and
// with the ".." steps of the relative paths taken out.
ProgramLayout program_layout(const std::string& exe_path);

// The absolute host path of the running program (/proc/self/exe), "" when it
// cannot be read.
std::string running_program_path();

// The relative folders compiled in ("../share/quarn", "../libexec/quarn").
const char* layout_relative_data_dir();
const char* layout_relative_helper_dir();
