#include "app/core/status.h"

#include <cstring>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "platform/kit/screen.h"

void show_status(const char* text) {
  const uint8_t attr = setup_record.menu_text_colour;
  const int row = status_row;
  const int last = scr_cols() - 2;
  scr_fill(row, 18, row, last, ' ', attr);
  int room = last - 18 + 1;
  int len = static_cast<int>(std::strlen(text));
  scr_put_text(row, 18, text, len < room ? len : room, attr);
}
