// Child-program runner: finds a program by its DOS name, turns the DOS paths among
// its arguments into host paths and runs it as a child process with an argument
// vector (posix_spawn; never a shell command string), in the host directory of the
// DOS current directory, and returns its exit code. It also owns the environment
// handed to children, the two swap switches, and the capture of a child's console
// output for the extract-status window.
//
// Results: every run returns the child's exit code (0-255; 128 + the signal number
// for a child ended by a signal), or -1 when the child could not be run; then
// runner_error() gives the reason as a DOS error code:
//   DOSERR_BAD_FUNCTION (1)    a null program or argument list, or over 64 arguments
//   DOSERR_FILE_NOT_FOUND (2)  the program (or the command interpreter) was not found
//   DOSERR_PATH_NOT_FOUND (3)  the swap directory does not exist
//   DOSERR_ACCESS_DENIED (5)   the file exists but cannot be executed
//   DOSERR_NO_MEMORY (8)       no process could be made
//   RUNERR_BAD_FORMAT (11)     the host refused the file's format
//
// Program lookup:
//   1. A name with a drive ("C:...") or a path ("\", "/") is a DOS path: it is
//      translated to its host file through the DOS layer. Failing that, a name
//      that begins with '/' and is an existing host file is taken as it stands (the
//      host paths this module hands out, such as runner_command_interpreter's).
//   2. A bare name is looked for in the DOS current directory; the searched forms
//      then look in the helper directory and in each directory of the host PATH.
//      In the helper directory and on PATH names match without regard to case.
//   3. A name without an extension matches NAME.COM, NAME.EXE, NAME.BAT, then NAME;
//      a name ending in .COM, .EXE or .BAT matches itself, then the name without
//      the extension (host programs have none). Only executable files match, except
//      batch files.
//   4. The helper directory is the directory named by the environment variable
//      QUARN_HELPERS, else the helper folder of the program's layout
//      (platform/dos/program_layout.h): the program's own folder in a build tree
//      (bin/, where PKUNZIP.EXE and the other helpers are built), libexec/quarn
//      beside bin/ in an installed tree.
//
// Batch files: a program whose file ends in .BAT or .BTM (any case) runs through the
// command interpreter with the script's host path as its first argument and the
// translated arguments after it. The command interpreter is COMSPEC when set (looked
// up as in the searched forms), else the host shell named by SHELL, else /bin/sh.
// When the interpreter is a host shell and is itself run with "/c" as its first
// argument (the DOS form "COMSPEC /c SCRIPT.BAT"), the "/c" is dropped, so that the
// script is run as a file and never read as a command string.
//
// Argument translation (argv[1] on; argv[0] becomes the program's host path):
//   1. An argument that begins with '-' or '/' is a switch and passes unchanged
//      ("-o", "/REPORT", "/c").
//   2. An argument that begins with a drive ("C:", "a:") or holds a backslash is a
//      DOS path and becomes its host path; a trailing '\' becomes a trailing '/'.
//      A last component holding '*' or '?' is kept as it stands after the
//      translated directory ("C:\IN\*.ZIP" -> "/host/in/*.ZIP").
//   3. A bare name (no drive, no '\', no '/') that names an existing file or
//      directory in the DOS current directory becomes that entry's host name (the
//      child runs in that directory), so "files.db" reaches a host "FILES.DB".
//   4. A DOS path (rule 2) or bare name (rule 3) of a file the host cannot reach
//      itself, a file inside a disk image, becomes the host path of a copy made
//      for the run and removed when the child has ended (platform/dos/runner_stage.h);
//      runner_translate_arg makes no copies.
//   5. Everything else, and any DOS path the DOS layer cannot translate, passes
//      unchanged.
//
// Environment: the program's own, which is the process environment; the list form
// and the list-searched form hand it to the child, the environment forms hand the
// vector given (null = the program's own). runner_put_env changes it for every
// later child, as start-up does with "PROMPT=[Quarn] " + the user's prompt.
//
// Capture: while a capture callback is set, children run with standard input from
// /dev/null and standard output and error into a pipe; the bytes go to the callback
// in the order they arrive, until the child ends, with a lone LF given as CR LF (the
// line end of a DOS program's console output). Without capture the child inherits
// the terminal. Either way, while the child runs this process ignores SIGINT and
// SIGQUIT, so that Ctrl-C reaches the child only; the child starts with the default
// dispositions and no blocked signals.
#pragma once

#include <cstddef>

// DOS error codes the runner reports beyond those of platform/dos/dos.h.
enum : int {
  RUNERR_BAD_ENVIRONMENT = 10,
  RUNERR_BAD_FORMAT = 11,
};

// The four call forms. Every call takes first the swap directory (the program
// passes `work_dir`): it must not be null, and while both swap switches are off (the
// image would go to a swap file there) it must name an existing directory.
// arg0 is the program's name as the caller knows it; the list ends with a null.

// list: the program is the DOS path passed (rule 1, or the current directory).
int run_list(const char* swap_dir, const char* path, const char* arg0, ...);
// list, searched: the name passed, then the helper directory and PATH.
int run_list_searched(const char* swap_dir, const char* name, const char* arg0, ...);
// list and environment, searched: after the null that ends the list comes the
// environment, a null-terminated vector of "NAME=VALUE" strings (null = our own).
int run_list_env_searched(const char* swap_dir, const char* name, const char* arg0, ...);
// vector and environment, searched.
// Requires: argv is null-terminated.
int run_vector_env_searched(const char* swap_dir, const char* name, const char* const* argv,
                            const char* const* envp);

// The reason the last run returned -1 (a DOS error code), 0 after a run that started.
int runner_error();

// The two swap switches (into expanded and into extended memory). Kept as state for
// the program to set and test; this runner does not swap. Both start on.
void runner_set_swap(bool expanded, bool extended);
bool runner_swap_expanded();
bool runner_swap_extended();

// The number of paragraphs of the program kept resident while a child runs (the
// console hook's needs on DOS). Kept as state; it has no effect here.
void runner_set_resident(unsigned paragraphs);
unsigned runner_resident();

// Output capture (see above). fn null switches capture off.
using RunOutputFn = void (*)(void* ctx, const char* bytes, size_t count);
void runner_set_capture(RunOutputFn fn, void* ctx);

// Sets a variable of the program's environment from "NAME=VALUE"; "NAME=" removes
// it. Returns 0, DOSERR_BAD_FUNCTION for a text without '=' or with an empty name,
// or DOSERR_NO_MEMORY.
int runner_put_env(const char* assignment);
// Copies the value of a variable into buf. Returns 0, DOSERR_FILE_NOT_FOUND when it
// is not set, or DOSERR_NO_MEMORY when buf is too small (buf then holds "").
int runner_get_env(const char* name, char* buf, size_t size);

// The host path of the program a name stands for, by the lookup above (searched =
// the searched forms). Returns 0 or a DOS error code (DOSERR_FILE_NOT_FOUND).
int runner_find_program(const char* name, bool searched, char* host, size_t size);

// The host path of the command interpreter batch files run through. Returns 0 or
// DOSERR_FILE_NOT_FOUND.
int runner_command_interpreter(char* host, size_t size);

// One argument as the child receives it, by the translation rules above.
// Returns 0, or DOSERR_NO_MEMORY when host is too small.
int runner_translate_arg(const char* arg, char* host, size_t size);

// Printing (PRN and LPT1-LPT3, platform/dos/dos_device.h). A print job is handed to the
// host's lp, looked for under the name "lp" in the absolute directories of the host
// PATH (never in the DOS current directory or the helper directory), run with the
// job's host file as its one argument, with standard input, output and error on
// /dev/null so that nothing reaches the screen. lp that has not ended after the
// print timeout (30 seconds unless set) is killed and the job fails.

// True when lp is found.
bool runner_printer_available();
// Prints a host file through lp. Returns 0, DOSERR_NOT_READY when there is no lp,
// or DOSERR_WRITE_FAULT when lp fails, ends by a signal or times out.
int runner_print(const char* host_file);
// Makes the two the DOS layer's printer (dos_set_printer); start-up calls it.
void runner_install_printer();
// The print timeout in milliseconds (0 = the default).
void runner_set_print_timeout(unsigned ms);
