#include "catalog/archive_contents.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "catalog/file_records.h"
#include "engine/db.h"
#include "lists/description.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

ProgressWriter g_progress = nullptr;

void progress(int line, const char* text) {
  if (g_progress) g_progress(line, text);
}

bool is_archive_code(int code) {
  return code == EXT_ZIP || code == EXT_PAK || code == EXT_LZH || code == EXT_ARC || code == EXT_ARJ;
}

bool is_description_file(const char* name) {
  return ascii_iequal(name, "FILE_ID.DIZ") || ascii_iequal(name, "DESC.SDI");
}

// Mode C's list: the member's extension (after its first dot, at most three
// characters, case as stored) against the non-empty `custom_extensions`, which
// count only when the first of them is set.
bool custom_extension(const char* name) {
  const char* dot = std::strchr(name, '.');
  std::string_view ext = dot ? std::string_view(dot + 1, strnlen(dot + 1, 3)) : std::string_view();
  const auto& list = options_record->custom_extensions;
  if (list[0][0] == '\0') return false;
  for (const auto& slot : list) {
    std::string_view e(slot, strnlen(slot, 3));
    if (!e.empty() && e == ext) return true;
  }
  return false;
}

// Extracts a description file of the archive into `work_dir` and offers its text
// to the archive's record in the file table.
void store_description(const ArchiveRun& run, const char* member) {
  char path[96];
  std::snprintf(path, sizeof path, "%s\\%s", setup_record.work_dir, member);
  dos_delete(path);  // a file left from before must not stand in for this one
  const uint8_t scan = options_record->scan_archives;
  options_record->scan_archives = 0;
  run_extractor(run.path, setup_record.work_dir, member, run.ext_code);
  options_record->scan_archives = scan;

  int handle = -1;
  if (dos_open(path, DOS_READ, &handle) != DOS_OK) return;
  uint8_t bytes[DESC_FILE_READ];
  size_t total = 0;
  for (;;) {
    size_t done = 0;
    if (dos_read(handle, bytes + total, sizeof bytes - total, &done) != DOS_OK || done == 0) break;
    total += done;
    if (total == sizeof bytes) break;
  }
  dos_close(handle);
  dos_delete(path);

  char text[DESC_TEXT_MAX + 1];
  size_t len = description_file_text(bytes, total, text, sizeof text);
  FileRecord rec;
  if (file_record_find(run.base, &rec) == 1 && rec.description.size() < len)
    file_record_replace_description(rec, text);
}

struct SinkContext {
  ArchiveRun* run;
};

int sink_member(void* ctx, const ArchiveMember& m) { return catalog_member(static_cast<SinkContext*>(ctx)->run, m); }
void sink_status(void*, const char* text) { show_status(text); }
bool sink_stopped(void*) { return critical_error != 0; }

}  // namespace

void archive_set_progress_writer(ProgressWriter writer) { g_progress = writer; }

bool archive_run_init(ArchiveRun* run, const char* path, const char* name, uint32_t disk_number, int mode) {
  *run = ArchiveRun{};
  const std::string upper = ascii_upper(name);
  run->ext_code = ext_split_name(upper, run->base, sizeof run->base);
  if (!is_archive_code(run->ext_code)) return false;
  run->path = path;
  std::snprintf(run->ext_text, sizeof run->ext_text, "%d", run->ext_code);
  run->disk_number = disk_number;
  run->mode = mode;
  return true;
}

int catalog_member(ArchiveRun* run, const ArchiveMember& m) {
  if (options_record->extract_descriptions && is_description_file(m.name)) {
    store_description(*run, m.name);
    if (run->mode == ARCHIVE_MODE_N) return -1;
  } else if (run->mode == ARCHIVE_MODE_N) {
    return 0;
  }
  const bool custom = run->mode == ARCHIVE_MODE_C;
  if (custom && std::strncmp(m.name, "READM", 5) == 0) return 0;

  char stored[MEMBER_NAME_SIZE];
  const int code = ext_split_name(m.name, stored, sizeof stored);
  if (custom && !custom_extension(m.name) && !(options_record->archive_by_extension && code >= 1 && code <= 9))
    return 0;

  progress(PROGRESS_CONTENT, m.name);
  for (char* p = stored; *p; ++p) *p = ascii_upper(*p);
  char crc[16], stamp[PACKED_STAMP_SIZE], disk[PACKED_U32_SIZE];
  crc_text(m.crc, crc, sizeof crc);
  FileStamp s{m.day, static_cast<uint8_t>(code), m.month, static_cast<uint8_t>(m.year & 31), 0, m.size};
  stamp_pack(s, stamp, sizeof stamp);
  pack_u32(run->disk_number, disk, sizeof disk);
  const char* values[6] = {stored, crc, stamp, disk, run->base, run->ext_text};
  if (!archive_db || db_add(archive_db, nullptr, values) != 1) return 0;
  ++run->recorded;
  return 1;
}

int catalog_archive_contents(const char* path, const char* name, uint32_t disk_number, int mode) {
  ArchiveRun run;
  if (!archive_run_init(&run, path, name, disk_number, mode)) return 0;
  progress(PROGRESS_FILENAME, path);
  progress(PROGRESS_CONTENT, "");
  if (mode == ARCHIVE_MODE_P) {
    switch (ask_archive_mode(path)) {
      case 1:
        if (!options_record->extract_descriptions) return 0;
        run.mode = ARCHIVE_MODE_N;
        break;
      case 3: run.mode = ARCHIVE_MODE_C; break;
      default: break;  // all members; the member routine takes P as Y
    }
  }
  DosFileBytes file;
  ByteSource src{};
  if (dos_file_source_open(path, &file, &src) != DOS_OK) return 0;
  SinkContext ctx{&run};
  MemberSink sink{&ctx, sink_member, sink_status, sink_stopped};
  read_archive_members(run.ext_code, src, sink);
  dos_file_source_close(&file);
  return run.recorded;
}

int ask_archive_mode(const char* path) {
  static const char* const kLines[3][2] = {
      {"N", "o skip this archive"}, {"Y", "es catalog archive contents"}, {"O", "nly customized contents"}};
  enum { kTop = 12, kLeft = 31, kBottom = 17, kRight = 62, kWidth = kRight - kLeft - 1 };
  const uint8_t text = setup_record.prompt_text_colour, bar_attr = setup_record.prompt_bar_colour,
                hot = setup_record.prompt_hot_colour;
  int win = open_shadowed_window(kTop, kLeft, kBottom, kRight, setup_record.prompt_border_type,
                                 setup_record.prompt_border_colour, text);
  if (!win) return 1;
  win_title(path, WIN_TITLE_CENTRE, setup_record.prompt_border_colour);
  int bar = 0, choice = 0;
  while (choice == 0) {
    for (int i = 0; i < 3; ++i) {
      const uint8_t attr = i == bar ? bar_attr : text;
      win_fill_row(i, 0, kWidth, ' ', attr);
      win_put_string(i, 1, kLines[i][0], hot);
      win_put_string(i, 2, kLines[i][1], attr);
    }
    KbEvent ev{};
    kb_wait_event(&ev);
    if (ev.type == KB_EVENT_MOUSE) {
      const int line = ev.row - (kTop + 1);
      if (ev.button == MS_RIGHT) {
        choice = 1;
      } else if (ev.button == MS_LEFT && line >= 0 && line < 3 && ev.col > kLeft && ev.col < kRight) {
        choice = line + 1;
      }
      continue;
    }
    switch (ev.key) {
      case KEY_UP: bar = bar > 0 ? bar - 1 : 0; break;
      case KEY_DOWN: bar = bar < 2 ? bar + 1 : 2; break;
      case KEY_ENTER: choice = bar + 1; break;
      case KEY_HOME:
      case KEY_ESC: choice = 1; break;
      case KEY_END: choice = 3; break;
      default:
        switch (kb_char(ev.key)) {
          case 'N': case 'n': choice = 1; break;
          case 'Y': case 'y': choice = 2; break;
          case 'O': case 'o': choice = 3; break;
          default: break;
        }
    }
  }
  win_close_handle(win);
  return choice;
}

size_t description_file_text(const uint8_t* bytes, size_t n, char* out, size_t out_size) {
  // CR LF pairs become one blank; a text longer than DESC_TEXT_MAX is cut to one
  // character less. One character past the limit is enough to know.
  std::string text;
  for (size_t i = 0; i < n && bytes[i] != 0 && text.size() <= DESC_TEXT_MAX; ++i) {
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
      text += ' ';
      ++i;
    } else {
      text += static_cast<char>(bytes[i]);
    }
  }
  if (text.size() > DESC_TEXT_MAX) text.resize(DESC_TEXT_MAX - 1);
  std::snprintf(out, out_size, "%s", text.c_str());
  normalize_description(out, out_size, nullptr, true);
  return std::strlen(out);
}
