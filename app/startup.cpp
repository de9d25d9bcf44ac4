#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/dos_path.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "app/core/tables_link.h"
#include "app/core/video.h"
#include "app/menu.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/dos/runner.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/kit_text.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tools/manager/viewer.h"

namespace {

constexpr uint32_t kMinimumMemory = 70000;
constexpr char kShellPrompt[] = "[Quarn] ";

int last_clock_minute = -1;

// The floppy types the machine reports (CMOS) follow the drive table where it
// declares them for A: or B:, so that the two never disagree.
void take_floppy_types_from_drives() {
  int a = dos_drive_cmos_type(1), b = dos_drive_cmos_type(2);  // 1 = A:, 2 = B:
  if (a == 0 && b == 0) return;
  if (a == 0) a = machine_cmos_floppy_type(0);
  if (b == 0) b = machine_cmos_floppy_type(1);
  machine_set_floppies(a, b);
}

// The time on row 0. It is drawn when the minute changes, and again when
// something drawn over row 0 (the menu bar) has covered it.
void draw_clock() {
  KitDateTime now;
  kit_now(&now);
  char text[8];
  std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(now.hour),
                static_cast<unsigned>(now.minute));
  const int col = scr_cols() - 5;
  bool shown = true;
  for (int i = 0; i < 5 && shown; ++i) shown = scr_get_cell(0, col + i).ch == uint8_t(text[i]);
  if (now.minute == last_clock_minute && shown) return;
  last_clock_minute = now.minute;
  scr_put_string(0, col, text, setup_record.menu_text_colour);
}

// The frame of the interactive screen: name and version on the status line, the
// backdrop above it.
void draw_frame() {
  const int rows = scr_rows(), cols = scr_cols();
  const uint8_t attr = setup_record.menu_text_colour;
  scr_fill(rows - 1, 0, rows - 1, cols - 1, ' ', attr);
  scr_put_string(rows - 1, 0, "Quarn  V2.4    \xB3  ", attr);
  scr_fill(0, 0, rows - 2, cols - 1, 0xB2, setup_record.backdrop_colour);
}

// The help screen leaves its text behind on the terminal, as it stays on a PC's
// screen after the program has ended.
void leave_help_screen() {
  kit_final_snapshot();
  bool terminal = kit_backend() == KIT_BACKEND_TERMINAL;
  kit_stop();
  if (!terminal) return;
  static char text[SCR_MAX_ROWS * (SCR_MAX_COLS * 4 + 1) + 1];
  size_t len = kit_screen_text(text, sizeof text);
  if (len >= sizeof text) return;
  // Drop the blank rows at the bottom, where the cursor was left.
  while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == ' ')) --len;
  std::fwrite(text, 1, len, stdout);
  std::fputc('\n', stdout);
}

void start_mouse() {
  if (setup_record.use_mouse && ms_detect()) {
    ms_show();
    ms_limit(0, 0, scr_rows() - 2, scr_cols() - 1);
    if (setup_record.mouse_arrow_cursor) ms_set_text_cursor(0, 0x3E18);
  } else {
    setup_record.use_mouse = 0;
  }
}

void exit_on_script_end(int code) {
  (void)code;
  quit_program_with(KIT_EXIT_SCRIPT_DONE, "key script exhausted");
}

// SIGTERM and SIGHUP end the run as a normal end does, so the tables are closed.
void end_on_request(int) { quit_program(0); }

void main_loop() {
  for (;;) {
    main_menu();
    if (tag_count == 0) break;
    if (ask_yes_no("Tags exists.  Exit anyway?") == 1) {
      tag_count = 0;
      break;
    }
  }
  quit_program(0);
}

}  // namespace

void draw_help_screen() {
  const int rows = scr_rows(), cols = scr_cols();
  scr_box(0, 0, rows - 4, cols - 3, BOX_SINGLE, 14);
  scr_put_string(1, (cols - 15) / 2, "Quarn Version 2", 14);
  scr_fill(2, 2, 2, cols - 4, 250, 7);
  scr_put_string(4, 5, "QUARN", 2);
  scr_put_string(4, 35, "Use no options and run Quarn.", 15);
  scr_put_string(6, cols / 2 - 13, "Quarn Command Line Options", 2);
  static const char* const kLines[][2] = {
      {"word [word] [word] [word]", "Search for matching descriptions"},
      {"/i bbslist bbsname [conf#]", "Import bbslist to bbsname,"},
      {nullptr, "[conf# only used when not 0]"},
      {"/u bbsname[.qwk] [bbsname]", "Unarchive/Import NEWFILES.DAT to bbsname"},
      {"/a", "Catalog drive A:"},
      {"/b", "Catalog drive B:"},
      {"/4 directory", "Create a 4DOS/NDOS description file"},
      {"/o source destination", "Create a description file from source"},
      {"/?", "This help display"},
  };
  for (int i = 0; i < 9; ++i) {
    if (kLines[i][0]) scr_put_string(8 + i, 5, kLines[i][0], 2);
    scr_put_string(8 + i, 35, kLines[i][1], 15);
  }
  for (int r = 1; r <= rows - 4; ++r) {
    scr_put_char(r, cols - 2, 177, 8);
    scr_put_char(r, cols - 1, 177, 8);
  }
  scr_fill(rows - 3, 2, rows - 3, cols - 1, 177, 8);
  scr_cursor_place(rows - 2, 0);
}

int quarn_main(int argc, char** argv) {
  char msg[256] = "";
  if (dos_startup(argv[0], msg, sizeof msg) != DOS_OK) {
    std::fprintf(stderr, "quarn: %s\n", msg);
    return 1;
  }
  runner_install_printer();
  if (machine_load_environment(msg, sizeof msg) != 0) std::fprintf(stderr, "quarn: %s\n", msg);
  take_floppy_types_from_drives();

  // 1. Run-time state, screen.
  runstate_clear();
  if (kit_start() != 0) return 1;
  kit_set_exit_callback(exit_on_script_end);
  kit_set_terminate_handler(end_on_request);
  scr_clear(scr_attr_under_cursor());

  // 2. The help screen.
  if (argc > 1 && (std::strcmp(argv[1], "/?") == 0 || std::strlen(argv[1]) == 1)) {
    draw_help_screen();
    leave_help_screen();
    return 0;
  }

  // 3-4. Search words, conference, PROMPT.
  std::memset(search_words, 0, sizeof search_words);
  conference_number = 0;
  const char* prompt = std::getenv("PROMPT");
  if (!prompt) prompt = "$n$g";
  if (std::strncmp(prompt, kShellPrompt, 5) == 0) quit_program(30);
  std::snprintf(prompt_env, sizeof prompt_env, "PROMPT=%s%s", kShellPrompt, prompt);
  start_attribute = scr_attr_under_cursor();

  // 5. Memory.
  if (machine_free_conventional() < kMinimumMemory) quit_program(17);

  // 6. Configuration.
  char program[80] = "";
  dos_program_path(program, sizeof program);
  int rc = load_config("quarn.cfg", program);
  if (rc != CONFIG_LOADED) quit_program(rc);
  log_set_status_writer(show_status);
  // Child programs may swap into expanded and extended memory only when the
  // program uses expanded memory itself.
  runner_set_swap(ems_in_use, ems_in_use);

  // 7-8. Screen mode, status rows, handlers, cursor.
  video_setup(&options_record->video_lines, &options_record->video_90col,
              &options_record->video_ext_ok);
  status_row = static_cast<uint8_t>(scr_rows() - 1);
  list_bottom_row = static_cast<uint8_t>(scr_rows() - 7);
  install_screen_handlers();
  scr_cursor_hide();

  // 9. Tables: opened, or created on the first start; a failing step ends the run
  // with its code.
  TableNames table_names;
  table_names_set(&table_names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                  setup_record.catalog_name, options_record->volume_table_name,
                  options_record->archive_table_name);
  quit_set_close_tables(tables_close);
  int table_code = tables_start(table_names);
  // A repair made before the tables were opened: one line in the activity log,
  // on the status line once the screen is up, and before the exit message.
  const std::string repaired = tables_repair_notice();
  if (!repaired.empty()) {
    log_activity(repaired.c_str());
    quit_set_notice(repaired.c_str());
  }
  if (table_code) quit_program(table_code);
  tables_link_install();
  shell_set_file_viewer(view_waiting_file);

  // 10. Display options.
  scr_set_snow_free(setup_record.cga_snow == 1);
  scr_set_mono_map(setup_record.mono_colours == 1);
  if (options_record->dup_check_length == 0) options_record->dup_check_length = 4;

  // 11. Mouse, COMSPEC, PROMPT for the children.
  start_mouse();
  comspec = std::getenv("COMSPEC");
  runner_put_env(prompt_env);

  // 12-14. Frame, source table, area labels.
  draw_frame();
  if (!repaired.empty()) {
    // The status line shows the whole line when it fits, else what was done
    // without the tables' counts (the activity log and the end of the run have
    // them all).
    error_beep();
    const size_t room = static_cast<size_t>(scr_cols() > 19 ? scr_cols() - 19 : 0);
    const size_t colon = repaired.find(':');
    show_status(repaired.size() <= room || colon == std::string::npos ? repaired.c_str()
                                                                       : repaired.substr(0, colon).c_str());
  }
  build_source_table(setup_record.source_names);
  std::memcpy(area_label_copy, options_record->area_labels, sizeof area_label_copy);

  // 15. Command line.
  run_command_line(argc, argv);

  // 16. Clock.
  last_clock_minute = -1;
  draw_clock();
  if (setup_record.show_clock != 'N') kb_set_idle(draw_clock);

  // 17. Help beside the program.
  DosPathParts parts;
  split_dos_path(program, &parts);
  char help_path[80];
  std::snprintf(help_path, sizeof help_path, "%s%sQUARN.HLP", parts.drive, parts.dir);
  const uint8_t bar = setup_record.pick_bar_colour;
  HelpColours colours{setup_record.pick_text_colour, setup_record.pick_text_colour, bar,
                      static_cast<uint8_t>(((bar & 0x0F) << 4) | ((bar >> 4) & 0x0F))};
  help_start(help_path, KEY_F1, colours);
  register_hot_keys();

  // 18. Main loop.
  main_loop();
  return 0;
}
