// The console behind DOS's CON device: output goes to the virtual screen at the
// cursor as the BIOS teletype shows it, input is a line typed at the keyboard as
// DOS's buffered input reads it. The kit installs it into the DOS layer when it
// starts and takes it back when it stops.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_device.h"
#include "platform/kit/backend_internal.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/screen.h"

namespace {

// Moves every row up by one; the bottom row comes free as blanks in attr.
void scroll_up(uint8_t attr) {
  int rows = scr_rows(), cols = scr_cols();
  std::vector<ScrCell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  scr_save_rect(1, 0, rows - 1, cols - 1, cells.data());
  scr_restore_rect(0, 0, rows - 2, cols - 1, cells.data());
  scr_fill(rows - 1, 0, rows - 1, cols - 1, ' ', attr);
}

// One byte as the teletype shows it: a character takes the attribute of the cell
// it lands on; BEL rings, BS steps back, TAB goes to the next multiple of 8, CR
// to column 0, LF down a row; past the right edge the text wraps and past the
// bottom row the screen scrolls up.
void put_byte(uint8_t c, int* row, int* col) {
  const int rows = scr_rows(), cols = scr_cols();
  switch (c) {
    case 7:
      kit_bell();
      return;
    case 8:
      if (*col > 0) --*col;
      return;
    case 9:
      for (int n = 8 - *col % 8; n > 0; --n) {
        put_byte(' ', row, col);
        if (*col == 0) break;  // wrapped to the next row
      }
      return;
    case 13:
      *col = 0;
      return;
    case 10:
      ++*row;
      break;
    default:
      scr_put_char(*row, *col, c, scr_get_cell(*row, *col).attr);
      if (++*col < cols) return;
      *col = 0;
      ++*row;
      break;
  }
  if (*row >= rows) {
    *row = rows - 1;
    scroll_up(scr_get_cell(*row, *col).attr);
  }
}

void echo(const char* bytes, size_t count, int* row, int* col) {
  for (size_t i = 0; i < count; ++i) put_byte(static_cast<uint8_t>(bytes[i]), row, col);
}

void console_write(const char* bytes, size_t count) {
  int row = 0, col = 0;
  scr_cursor_get(&row, &col);
  echo(bytes, count, &row, &col);
  scr_cursor_place(row, col);
  kit_refresh();
}

// Buffered keyboard input: typed characters are echoed (control characters as
// ^X), BS takes back the last one, Esc throws the line away ("\" and a new
// line), Enter ends it; keys without a character do nothing; a full line
// rings the bell.
int console_read_line(char* line, size_t size, size_t* length) {
  *length = 0;
  if (size < 2) return DOSERR_BAD_FUNCTION;
  const size_t room = size - 2;
  std::string text;
  std::string widths;  // echo width of each character: 1, or 2 for ^X
  int row = 0, col = 0;
  scr_cursor_get(&row, &col);
  for (;;) {
    scr_cursor_place(row, col);
    int key = kb_wait();
    int ch = kb_char(key);
    if (ch == '\r') break;
    if (ch == 0 || (ch == 0xE0 && kb_scan(key) != 0)) continue;
    if (ch == 8) {
      if (text.empty()) continue;
      for (int i = 0; i < widths.back(); ++i) echo("\b \b", 3, &row, &col);
      text.pop_back();
      widths.pop_back();
      continue;
    }
    if (ch == 27) {
      echo("\\\r\n", 3, &row, &col);
      text.clear();
      widths.clear();
      continue;
    }
    if (text.size() >= room) {
      kit_bell();
      continue;
    }
    text.push_back(static_cast<char>(ch));
    if (ch < 0x20) {
      char shown[2] = {'^', static_cast<char>(ch + '@')};
      echo(shown, 2, &row, &col);
      widths.push_back(2);
    } else {
      char shown = static_cast<char>(ch);
      echo(&shown, 1, &row, &col);
      widths.push_back(1);
    }
  }
  echo("\r\n", 2, &row, &col);
  scr_cursor_place(row, col);
  kit_refresh();
  text += "\r\n";
  std::memcpy(line, text.data(), text.size());
  *length = text.size();
  return DOS_OK;
}

const DosConsole kConsole = {console_write, console_read_line};

}  // namespace

void kit_console_attach(bool on) { dos_set_console(on ? &kConsole : nullptr); }
