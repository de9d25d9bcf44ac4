#include "app/core/video.h"

#include <cstdlib>

#include "app/core/runstate.h"
#include "platform/dos/machine.h"
#include "platform/kit/screen.h"

namespace {

struct SavedVideo {
  int rows = SCR_DEFAULT_ROWS, cols = SCR_DEFAULT_COLS;
  int shape_start = 6, shape_end = 7;
  bool saved = false;
} saved_video;

// Rows of a BIOS text mode given through QUVMODE; only the standard text modes
// exist on this screen.
int rows_of_bios_mode(int mode) {
  switch (mode) {
    case 2:
    case 3:
      return 25;
    default:
      return 0;
  }
}

}  // namespace

VideoGeometry video_plan(const VideoRequest& req) {
  VideoGeometry g{SCR_DEFAULT_ROWS, SCR_DEFAULT_COLS, req.ext_ok, req.col90};
  switch (req.lines) {
    case 0:
      if (req.quvmode) {
        int r = rows_of_bios_mode(std::atoi(req.quvmode));
        if (r) g.rows = r;
        g.ext_ok = 0;
      }
      break;
    case 21:
    case 43:
      g.col90 = 0;
      break;
    default:
      break;
  }
  if (g.col90 == 1) g.cols = 90;
  if (req.lines == 25 && g.ext_ok == 0) return g;
  switch (req.lines) {
    case 21:
    case 28:
    case 43:
    case 50:
    case 60:
      g.rows = req.lines;
      break;
    default:
      break;
  }
  return g;
}

bool windows_running() {
  uint8_t al = machine_int2f_1600();
  if (al != 0x00 && al != 0x80) return true;
  if (machine_int2f_4680() == 0 && (std::getenv("windir") || std::getenv("WINDIR"))) return true;
  return false;
}

int video_setup(uint8_t* lines, uint8_t* col90, uint8_t* ext_ok) {
  video_changed = 0;
  if (scr_rows() != 25 || scr_cols() != 80 || machine_multitasker() || windows_running() ||
      scr_adapter() != SCR_ADAPTER_VGA_COLOUR || scr_video_mode() == 7) {
    *ext_ok = 0;
    return 0;
  }
  saved_video.rows = scr_rows();
  saved_video.cols = scr_cols();
  scr_cursor_get_shape(&saved_video.shape_start, &saved_video.shape_end);
  saved_video.saved = true;
  VideoRequest req{*lines, *col90, *ext_ok, std::getenv("QUVMODE")};
  VideoGeometry g = video_plan(req);
  *ext_ok = g.ext_ok;
  *col90 = g.col90;
  if (g.rows == scr_rows() && g.cols == scr_cols()) return 0;
  if (scr_set_geometry(g.rows, g.cols) != 0) return -1;
  video_changed = static_cast<uint8_t>(scr_video_mode());
  return 0;
}

void video_restore() {
  if (!saved_video.saved) return;
  if (scr_rows() != saved_video.rows || scr_cols() != saved_video.cols)
    scr_set_geometry(saved_video.rows, saved_video.cols);
  scr_cursor_shape(saved_video.shape_start, saved_video.shape_end);
}
