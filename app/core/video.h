// The screen modes of the configuration as screen geometries: `video_lines`
// (21, 25, 28, 43, 50 or 60 lines; 0 = the BIOS mode named by QUVMODE) and
// `video_90col` choose the rows and columns; `video_ext_ok` allows the extended
// modes at all. A mode is granted only when the terminal can show it whole;
// otherwise the screen stays 80 x 25, as on an adapter that cannot do it.
#pragma once

#include <cstdint>

struct VideoRequest {
  uint8_t lines;     // video_lines
  uint8_t col90;     // video_90col
  uint8_t ext_ok;    // video_ext_ok
  const char* quvmode;  // value of QUVMODE, or null
};

struct VideoGeometry {
  int rows, cols;
  uint8_t ext_ok;   // video_ext_ok as the set-up leaves it
  uint8_t col90;    // video_90col as the set-up leaves it
};

// The geometry the set-up asks for (pure: no screen change).
VideoGeometry video_plan(const VideoRequest& req);

// Start-up step 7: decides whether extended modes can be used at all (80 x 25
// screen, no multitasker, no Windows, a colour VGA, not mode 7), and when they can,
// saves the screen state and applies the configured mode. Updates the options'
// video fields and `video_changed`. Returns 0, or -1 when the mode was refused.
int video_setup(uint8_t* lines, uint8_t* col90, uint8_t* ext_ok);
// Puts the screen back as it was found (exit routine, before a shell program).
void video_restore();
// Windows detection through interrupt 2Fh and the windir / WINDIR variables.
bool windows_running();
