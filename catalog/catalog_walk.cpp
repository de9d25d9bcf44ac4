#include "catalog/catalog_walk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "catalog/archive_contents.h"
#include "catalog/file_records.h"
#include "catalog/picture_size.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

enum : int {
  DIR_PATH_SIZE = 80,    // "\" and a DOS directory of at most 64 characters
  VOLUME_SIZE = 96,      // the key and the directory
  MAX_DEPTH = 32,        // a 64-character path holds at most 32 levels
  DESC_LINE_SIZE = 139,  // 137 characters, the newline and the NUL
  LABEL_COL = 1,
  VALUE_COL = 11,
};

const unsigned kFileMask = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

// ---- Progress box ----

int g_box = 0;
bool g_box_content = false;

// Opens (or opens again, for a new title: a frame title is drawn over the frame
// and a shorter one would leave the end of the longer) the box.
void open_box(bool content, const char* title) {
  if (g_box) win_close_handle(g_box);
  const int rows = content ? 3 : 2;
  g_box_content = content;
  g_box =
      open_shadowed_window(9, 4, 9 + rows + 1, 75, setup_record.catalog_border_type,
                           setup_record.catalog_border_colour, setup_record.catalog_text_colour);
  if (!g_box) return;
  win_title(title, WIN_TITLE_CENTRE, setup_record.catalog_title_colour);
  static const char* const kLabels[3] = {"Dir", "Filename", "Content"};
  for (int i = 0; i < rows; ++i)
    win_put_string(i, LABEL_COL, kLabels[i], setup_record.catalog_text_colour);
}

void progress_line(int line, const char* text) {
  if (!g_box) return;
  if (win_active() != g_box) win_activate(g_box);
  const uint8_t attr = setup_record.catalog_text_colour;
  const int width = win_cols() - VALUE_COL;
  if (width <= 0) return;
  win_fill_row(line, VALUE_COL, width, ' ', attr);
  char cut[VOLUME_SIZE];
  std::snprintf(cut, sizeof cut, "%.*s",
                width < static_cast<int>(sizeof cut) - 1 ? width : static_cast<int>(sizeof cut) - 1,
                text);
  win_put_string(line, VALUE_COL, cut, attr);
}

// ---- Adding one file ----

bool is_archive_name(const char* name) {
  char stored[13];
  const int code = ext_split_name(ascii_upper(name), stored, sizeof stored);
  return code == EXT_ZIP || code == EXT_PAK || code == EXT_LZH || code == EXT_ARC ||
         code == EXT_ARJ;
}

// Where the archive's bytes are read: the filler's source copy when there is one,
// else the file on the disk.
void archive_path(char drive, const char* cwd, const char* name, char* out, size_t size) {
  if (floppy_filling && fill_source_dir[0]) {
    std::snprintf(out, size, "%s\\%s", fill_source_dir, name);
    unsigned attr = 0;
    if (dos_get_attr(out, &attr) == DOS_OK) return;
  }
  std::snprintf(out, size, "%c:%s%s%s", drive, cwd, cwd[1] ? "\\" : "", name);
}

void read_archive(char drive, const char* cwd, const char* name) {
  char path[DIR_PATH_SIZE + 16];
  archive_path(drive, cwd, name, path, sizeof path);
  catalog_archive_contents(path, name, current_disk_number, options_record->archive_catalog);
}

bool catalogued(const char* volume, const char* stored) {
  const char* key[3] = {volume, stored, nullptr};
  return db_find(catalog_db, ix_bbscatvf, key) == 2;
}

// A directory entry as the walk keeps it.
struct Entry {
  char name[13];
  uint8_t attr;
  uint16_t date;
  uint32_t size;
};

// The catalogue record and, for a new name, the "catalog only" file record.
void add_file(CatalogWalk* w, const char* volume, const char* cwd, const Entry& e) {
  progress_line(PROGRESS_FILENAME, e.name);
  const std::string upper = ascii_upper(e.name);
  char stored[13];
  const FileStamp stamp = stamp_for_file(e.date, upper, 0, e.size, stored, sizeof stored);
  ++w->files;
  if (w->only_new && catalogued(volume, stored)) return;

  char comment[PICTURE_TEXT_SIZE] = " ";
  if (!(e.attr & DOS_ATTR_DIRECTORY)) {
    if (stamp.ext_code == EXT_GIF)
      gif_size_text(stored, comment, sizeof comment);
    else if (stamp.ext_code == EXT_NONE && upper.find(".JPG") != std::string::npos)
      jpeg_size_text(upper.c_str(), comment, sizeof comment);
  }
  char packed[PACKED_STAMP_SIZE];
  stamp_pack(stamp, packed, sizeof packed);
  const char* record[6] = {stored, volume, packed, "", "", comment};
  if (db_add(catalog_db, nullptr, record) != 1) return;
  w->changed = true;

  FileRecord known;
  if (file_record_find(stored, &known) == 0) {
    char sources[PACKED_SOURCE_SET_SIZE];
    pack_source_set(SOURCE_SET_UNKNOWN, sources, sizeof sources);
    const char* file[4] = {"catalog only", stored, packed, sources};
    db_add(file_db, nullptr, file);
  }
  if (w->only_new && archives_wanted() && !(e.attr & DOS_ATTR_DIRECTORY) &&
      is_archive_name(e.name)) {
    progress_set_title("Catalog inside archive");
    read_archive(w->drive, cwd, e.name);
    progress_set_title("Catalog files");
    progress_line(0, cwd);
  }
}

// ---- The walk ----

// One listing serves both steps of a directory: its subdirectories (entries of
// exactly 10h) are walked first, then its files are added, as two searches with
// 10h and 16h would have it.
void walk_dir(CatalogWalk* w, int depth) {
  if (critical_error || depth > MAX_DEPTH) return;
  char cwd[DIR_PATH_SIZE];
  if (dos_getcwd(0, cwd, sizeof cwd) != DOS_OK) return;
  DosFind find{};
  if (dos_find_first("*.*", kFileMask, &find) != DOS_OK) return;
  std::vector<Entry> files;
  std::vector<std::string> subdirs;
  do {
    if (find.attr == DOS_ATTR_DIRECTORY) {
      if (find.name[0] != '.') subdirs.emplace_back(find.name);
    } else {
      Entry e{};
      std::memcpy(e.name, find.name, sizeof e.name);
      e.attr = find.attr;
      e.date = find.date;
      e.size = find.size;
      files.push_back(e);
    }
  } while (dos_find_next(&find) == DOS_OK);
  if (critical_error) return;

  for (const std::string& sub : subdirs) {
    if (dos_chdir(sub.c_str()) != DOS_OK) {
      if (critical_error) return;
      continue;
    }
    walk_dir(w, depth + 1);
    dos_chdir(cwd);
    if (critical_error) return;
  }

  char volume[VOLUME_SIZE];
  std::snprintf(volume, sizeof volume, "%s%s", w->key, cwd);
  progress_line(0, cwd);
  uint32_t dir_index = 0;
  bool dir_noted = false;
  for (const Entry& e : files) {
    add_file(w, volume, cwd, e);
    if (critical_error) return;
    if (!w->only_new && !(e.attr & DOS_ATTR_DIRECTORY) && is_archive_name(e.name)) {
      if (!dir_noted) {
        w->dirs.emplace_back(cwd);
        dir_index = static_cast<uint32_t>(w->dirs.size() - 1);
        dir_noted = true;
      }
      CatalogWalk::Archive a{};
      a.dir = dir_index;
      std::memcpy(a.name, e.name, sizeof a.name);
      w->archives.push_back(a);
    }
  }
  if (setup_record.after_catalog == 'Y') import_descriptions();
}

}  // namespace

bool archives_wanted() {
  return options_record->archive_catalog != ARCHIVE_MODE_N ||
         options_record->extract_descriptions == 1;
}

long walk_disk(CatalogWalk* w) {
  walk_dir(w, 0);
  return w->files;
}

void walk_archives(const CatalogWalk& w) {
  for (const CatalogWalk::Archive& a : w.archives) {
    const char* dir = w.dirs[a.dir].c_str();
    progress_line(0, dir);
    read_archive(w.drive, dir, a.name);
    if (critical_error) return;
  }
}

void import_descriptions() {
  DosStream* in = dos_stream_open("descript.ion", "r", nullptr);
  if (!in) return;
  char line[DESC_LINE_SIZE];
  while (dos_stream_gets(line, sizeof line, in)) {
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
      line[--n] = '\0';
    } else {
      for (int c = dos_stream_getc(in); c >= 0 && c != '\n'; c = dos_stream_getc(in)) {
      }
    }
    const char* blank = std::strchr(line, ' ');
    if (!blank || blank == line || blank[1] == '\0') continue;
    const char* text = blank + 1;
    char stored[13];
    ext_split_name(ascii_upper(std::string_view(line, static_cast<size_t>(blank - line))), stored,
                   sizeof stored);
    FileRecord rec;
    if (file_record_find(stored, &rec) != 1) continue;
    if (rec.description.size() < std::strlen(text) || rec.description == "catalog only")
      file_record_replace_description(rec, text);
  }
  dos_stream_close(in);
}

void progress_open(bool content, const char* title) {
  open_box(content, title);
  archive_set_progress_writer(progress_line);
}

void progress_set_title(const char* title) {
  if (g_box) open_box(g_box_content, title);
}

void progress_close() {
  archive_set_progress_writer(nullptr);
  if (g_box) win_close_handle(g_box);
  g_box = 0;
}
