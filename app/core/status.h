// The status line: the screen's last row. Columns 0 to 17 hold the program's name
// and version; messages are written from column 18.
#pragma once

// Blanks the status row from column 18 to columns - 2 in `menu_text_colour` and
// writes text at column 18 (an empty text only clears the message).
void show_status(const char* text);
