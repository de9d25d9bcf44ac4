// The file manager: one directory at a time in the multi-column pick list
// (tools/pick_list.h, file mode) with tagging, and the commands of
// tools/manager/fm_commands.h; the command Enter runs is chosen in the command
// panel on the right. Menu "File Manager", hot key Ctrl-M.
//
// Screen: action line 3 (blank); row 1 "Directory : PATH", "Tagged:" at
// columns - 31 with the tagged total at columns - 24 ("%8lu"), "0 Free:" at
// columns - 17 and the drive's free bytes at columns - 10 ("%9lu"); a frame
// over rows 2 to rows - 2 split at column columns - 23; the list at rows 3 to
// rows - 3, columns 1 to columns - 24; the panel at columns - 21 to
// columns - 2: "Filespec:" "*.*", "Action Command", and from screen row 6 the
// commands below, the Enter command in `pick_bar_colour`. A click on a command
// of the panel runs it.
//
// Keys (lower-case letters whatever Caps Lock says):
//   l List  g List/Tag  c Copy  m Move  d Delete  p Path/Directory  x eXtract
//   s Set archiving off  r Reset ARCHIVING on  t Tag  u Untag  o Sort Order
//   f Catalog Floppy  v View File  y Display Type
//   Enter   into a directory (onto the directory left when going up), or the
//           Enter command on a file
//   Tab, /  the command panel ("Choose 'Enter' command"); Esc keeps the command
//   Alt-P   "Choose Drive:[\Directory]": a path on row 1, F2 the chooser; Esc
//           goes back to the current directory
//   Alt-T, Alt-U, Space   tag all files, untag all, toggle one tag
//   Esc     leave; any other key the list hands back leaves as well
// A directory that cannot be read leaves the list empty: the path prompt opens
// by itself, and then only Alt-P and Esc work ("Invalid option"). So does an
// empty root ("<EMPTY>"), where Enter reads it again.
//
// Kept for the whole run: fm_directory (empty at start, then `work_dir`),
// fm_sort (1), fm_long_display (off), fm_enter_command (0, List), the copy
// destination. The drive and directories, the mouse support level, list_mode
// and `fill_drive` are put back when it ends.
#pragma once

enum : int {
  FM_DIRECTORY_SIZE = 66,
  FM_COMMAND_COUNT = 15,
  FM_HELP = 82,
  FM_PANEL_HELP = 83,
  FM_MIN_FREE = 11000,  // far-heap bytes the file manager needs to start
};

extern char fm_directory[FM_DIRECTORY_SIZE + 1];
extern int fm_sort;
extern bool fm_long_display;
extern int fm_enter_command;

// The command panel's texts and keys, in panel order (index = fm_enter_command).
const char* fm_command_text(int index);
char fm_command_key(int index);

// Runs the file manager. With a file waiting for the viewer (view_file,
// app/core/shell.h) it shows that file in the text viewer instead and returns.
// With less than FM_MIN_FREE bytes of far heap: "Not enough memory". Not
// started again while it runs.
void file_manager();

// The View command: text with ':' as its second character is a full path,
// anything else a file manager entry in fm_directory. With `viewer_mode` 'N' the
// viewer program (`viewer_dir` \ `viewer_name`, else the bare name through PATH:
// "Viewer not found, using path") runs with the file as its argument and its
// output captured into `work_dir` \ QuccQucc.ZID, which the text viewer then
// shows and which is deleted afterwards ("Viewer not found, or invalid archive"
// when it cannot run); otherwise the viewer runs full-screen as shell 20.
// Returns 0 when a viewer ran, 1 when none could.
int view_with_viewer(const char* entry_or_path);
