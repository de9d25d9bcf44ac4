// Shared code of the DOS-named helper programs (PKUNZIP, PKUNPAK, LHA, ARJ, SCAN):
// DOS wildcard matching, the argument forms the archive helpers share, finding and
// running host tools with an argument vector, and the safe extraction pipeline.
//
// The helpers are host programs: they run on Linux as children of the runner, which
// has already turned the DOS paths of their arguments into host paths.
//
// Extraction pipeline (extract_archive), the same for every archive kind:
//   1. The archive must be a readable regular file; the target an existing directory.
//   2. A private temporary directory is made inside the target (".qx-XXXXXX", hidden
//      from DOS listings by its leading dot, on the same file system as the target).
//   3. The host tool unpacks the whole archive into it: argument vector, no shell,
//      standard input from /dev/null so that it can never wait for a reply.
//   4. When the tool succeeds, every regular file below the temporary directory
//      whose name (or DOS name) matches one of the file patterns is renamed
//      into the target (directories kept or flattened as the command asks), under
//      its DOS name (dos_short_name). Symbolic links, devices and the like are
//      never moved.
//   5. When the tool fails with one of its damage codes and its output names the
//      damaged members (ExtractTool::report), the other members are moved as in 4
//      and every damaged one that was asked for is named on standard error; the
//      result is then HELPER_DAMAGED. A failure that cannot be read that way (an
//      unknown code, no member named, a damaged file the tool leaves behind but
//      that is not found under the name given, output too long to read whole)
//      leaves the target unchanged.
//   6. The temporary directory is removed.
//
// Rules that hold for every extraction:
//   1. No file is written outside the target directory: the tools strip ".." and
//      leading "/" from member names, and only files found inside the temporary
//      directory (never through a symbolic link) are moved.
//   2. An existing file of the same name in the target is replaced (as "-o" would).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Exit codes of the archive helpers.
enum : int {
  HELPER_OK = 0,
  HELPER_USAGE = 1,        // bad arguments or an unknown switch
  HELPER_NO_ARCHIVE = 2,   // the archive does not exist or cannot be read
  HELPER_BAD_TARGET = 3,   // the target directory is missing or cannot be written
  HELPER_NO_TOOL = 4,      // the host tool is not installed or cannot be started
  HELPER_DAMAGED = 5,      // the archive is damaged or unreadable (sound members may
                           // have been extracted, the damaged ones are named)
  HELPER_NO_MATCH = 11,    // no member matched the file patterns
};

// Matches a DOS file pattern against a file name without regard to case.
// Name and pattern are split at their last dot into name and extension; '*'
// matches the rest of its part, '?' one character or nothing at the end of its part.
// A pattern without a dot matches only names without an extension, as on DOS;
// "*.*" matches every name.
bool dos_wild_match(std::string_view filespec, std::string_view name);

// The 8.3 name under which a member's file (or directory) is stored: upper case;
// the name part is everything before the last dot (a leading dot starts no
// extension), cut to 8 characters, the extension cut to 3; every character DOS
// does not accept in a name (blanks, further dots, one UTF-8 sequence at a time)
// becomes '_'; an empty name part is "_". A valid 8.3 name stays as it is,
// upper-cased: "long name.text" is LONG_NAM.TEX, "x.tar.gz" X_TAR.GZ.
std::string dos_short_name(std::string_view name);

// A tool's output as lines: split at line feeds, each line without its trailing
// CR and without what a CR inside it wrote over (progress redraws).
std::vector<std::string> output_lines(std::string_view output);
// The text without leading and trailing blanks and tabs.
std::string_view trim(std::string_view s);

// The first of the named programs found as an executable file on the host PATH,
// or an empty string.
std::string find_tool(const std::vector<std::string>& names);

// Receives a host tool's output as it arrives.
using ToolSink = void (*)(void* ctx, const char* bytes, size_t count);

// Runs argv[0] (a host path) with the argument vector in the directory cwd,
// standard input from /dev/null, standard output and error handed to sink (may be
// null) as they arrive. The environment is ours without the variables that would add
// switches to a tool behind our back. Returns the exit code (0-255), 128 + signal
// number for a child killed by a signal, or -1 when it cannot be started.
int run_tool(const std::vector<std::string>& argv, const std::string& cwd, ToolSink sink,
             void* ctx);

// The arguments common to the archive helpers after their switches and command:
// archive [directory] [filespec ...].
struct ExtractArgs {
  std::string archive;             // host path as given
  std::string target;              // host directory ("." when not given)
  std::vector<std::string> patterns;  // DOS file patterns ("*.*" when none given)
};

// Splits positional arguments into archive, directory and file patterns. The
// first argument after the archive is the directory when it ends with '/' or '\',
// names an existing directory, or is followed by further arguments. A trailing '\'
// is dropped; a file pattern keeps only its part after the last '/' or '\'.
// Returns false (with a message on standard error) when there is no archive.
bool split_extract_args(const char* me, const std::vector<std::string>& positional,
                        ExtractArgs* out);

// The command word of LHA and ARJ, argv[1]: "x" keeps the members' directories
// (*keep_paths true), "e" puts every file in the directory itself; either case.
// Returns false with a message on standard error when there is no command ("ME:
// usage: USAGE") or it is another word.
bool parse_xe_command(const char* me, const char* usage, int argc, char** argv, bool* keep_paths);

// The positional arguments argv[first..argc) split by split_extract_args. A switch
// (two or more characters that start with '-') is refused unless it is `accepted`
// in any case (e.g. "-Y", which is then skipped; null accepts none). Returns false
// with a message on standard error for a refused switch or a missing archive.
bool parse_extract_args(const char* me, int argc, char** argv, int first, const char* accepted,
                        ExtractArgs* out);

// A member that the host tool reported damaged while it unpacked the archive.
struct DamagedMember {
  std::string path;   // the file the tool wrote for it, relative to the directory it
                      // unpacked into; empty when the tool named no file
  std::string shown;  // how the member is named in the report
  bool kept = true;   // the tool leaves the damaged file behind (it must then be
                      // found under path, or nothing is trusted)
};

// Reads the damaged members from the output of the tool `program`.
using DamageReport = void (*)(const std::string& program, std::string_view output,
                              std::vector<DamagedMember>* out);

// How one kind of archive is unpacked.
struct ExtractTool {
  std::vector<std::string> programs;       // host tools to try, in order
  std::vector<std::string> default_exts;   // extensions tried when the archive is missing
  int max_ok_code = 0;                     // tool exit codes up to this one are success
  DamageReport report = nullptr;           // null: a failure leaves the target unchanged
  std::vector<int> damage_codes;           // exit codes after which the report is read
};

// Builds the tool's argument vector: the program found, the absolute archive path.
using ToolArgs = std::vector<std::string> (*)(const std::string& program,
                                              const std::string& archive);

// Runs the extraction pipeline described above and prints one line per file moved
// into the target on standard output; a failure is one line on standard error.
// Requires: me is the helper's DOS name (for messages).
int extract_archive(const char* me, const ExtractArgs& args, const ExtractTool& tool,
                    ToolArgs build_argv, bool keep_paths);
