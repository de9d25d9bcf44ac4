// DOS character devices. The names NUL, CON, PRN, AUX, LPT1-LPT3 and COM1-COM4,
// with or without an extension and in any directory ("C:\DATA\NUL.TXT"), open
// the device with dos_open / dos_create, never a file (platform/dos/dos_names.h rule 5):
//
//   | device          | reading                     | writing                          |
//   |-----------------|-----------------------------|----------------------------------|
//   | NUL             | end of file at once         | discarded                        |
//   | CON             | a line typed at the keyboard | the screen, at the cursor       |
//   | PRN, LPT1-LPT3  | end of file at once         | a print job (below)              |
//   | AUX, COM1-COM4  | open fails: DOSERR_NOT_READY (there is no serial port)         |
//
// Rules:
//   1. A device name after a directory needs that directory to exist
//      (DOSERR_PATH_NOT_FOUND otherwise), so that "IF EXIST C:\DIR\NUL" works;
//      creating, renaming to or making a directory of a device name is
//      DOSERR_ACCESS_DENIED.
//   2. A search (dos_find_first) for a device name without wildcards finds the
//      device: attribute DOS_ATTR_DEVICE, size 0, the current date and time.
//   3. CON goes to the console installed with dos_set_console (the text-window
//      kit installs the program's screen and keyboard when it starts); without
//      one, to the host's standard input and output. Handles 0-2 are CON.
//      Reading gives one line as DOS's buffered keyboard input gives it, ending
//      in CR LF (a text-mode handle reads LF), later reads the rest of the line.
//   4. A printer port prints each handle's output as one job when the handle is
//      closed: through the printer installed with dos_set_printer (the host's lp)
//      when it says one is there, else appended to the file the drive table names
//      for the port (platform/dos/drives.h), else the open fails with
//      DOSERR_NOT_READY. A job that cannot be printed makes dos_close return
//      DOSERR_WRITE_FAULT.
//   5. Seeking on a device gives position 0; its date and time are the current
//      ones.
#pragma once

#include <cstddef>

// Attribute bit of a device found by a search.
enum : unsigned { DOS_ATTR_DEVICE = 0x40 };

// The console behind CON.
struct DosConsole {
  // Shows bytes as DOS shows what is written to CON: at the cursor, with BEL,
  // BS, TAB, CR and LF acted on, wrapping and scrolling.
  void (*write)(const char* bytes, size_t count);
  // Reads one line from the keyboard as DOS's buffered input does (echoed, BS
  // takes back a character, Enter ends it) and stores it with CR LF at the end:
  // at most size bytes, *length = the number stored. Returns a DOS error code.
  int (*read_line)(char* line, size_t size, size_t* length);
};
// Installs the console (null: the host's standard input and output). The
// structure must outlive its use.
void dos_set_console(const DosConsole* console);

// The printer behind PRN and LPT1-LPT3.
struct DosPrinter {
  // True when there is a printer to print on.
  bool (*available)(void);
  // Prints the finished job held in the host file; returns a DOS error code.
  int (*print)(const char* host_file);
};
// Installs the printer (null: none; jobs go to the drive table's files). The
// structure must outlive its use.
void dos_set_printer(const DosPrinter* printer);
