// quarn-setup: makes a ready home for the program (directories, drive table and a
// quarn.cfg with sensible settings), shows every value of a quarn.cfg by its field
// name and sets any one of them, keeping every other byte of the file; and makes
// blank floppy images for drives of the image kind (docs/drives.md).
//
//   quarn-setup [-f FILE] [edit]             the full-screen set-up program
//   quarn-setup [-f FILE] init DIR [--force]
//   quarn-setup [-f FILE] show [FIELD]
//   quarn-setup [-f FILE] set FIELD VALUE
//   quarn-setup [--force] image IMAGE SIZE [LABEL [SERIAL]]
//
// image writes a blank disk as FORMAT leaves it: SIZE is 160K, 180K, 320K,
// 360K, 720K, 1.2M, 1.44M or 2.88M; LABEL up to 11 characters; SERIAL as DIR
// shows it (XXXX-XXXX, hexadecimal), else one made from the date and time. An
// existing IMAGE is replaced only with --force.
//
// Exit codes: 0 done, 1 usage, 2 unknown field / bad index / bad value (an
// unknown size, a label or serial number that cannot be), 3 file error (missing,
// short, cannot be written, already exists).
//
// A host program: it runs outside the DOS machine and uses the host's files
// directly; the record layout and the field table come from app/core/config.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/core/config.h"
#include "companions/setup_editor.h"
#include "quarn_version.h"
#include "platform/dos/fat_image.h"

namespace fs = std::filesystem;

namespace {

enum : int { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_FIELD = 2, EXIT_FILE = 3 };

const char kUsage[] =
    "usage: quarn-setup [-f FILE] [edit]\n"
    "       quarn-setup [-f FILE] init DIR [--force]\n"
    "       quarn-setup [-f FILE] show [FIELD]\n"
    "       quarn-setup [-f FILE] set FIELD VALUE\n"
    "       quarn-setup [--force] image IMAGE SIZE [LABEL [SERIAL]]\n"
    "FILE defaults to ./quarn.cfg (DIR/quarn.cfg for init). With no command, or\n"
    "edit, the full-screen set-up program opens on FILE.\n"
    "SIZE: 160K 180K 320K 360K 720K 1.2M 1.44M 2.88M; SERIAL: XXXX-XXXX (hex).\n";

template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

// The settings of a new home. Drive C: is the home itself; every directory
// field names a folder of it.
void default_records(SetupRecord* s, OptionsRecord* o) {
  std::memset(s, 0, sizeof *s);
  std::memset(o, 0, sizeof *o);

  put(s->filedb_name, "QUFILES");
  put(s->filedb_dir, "C:\\DATA");
  put(s->catalog_name, "QUCAT");
  put(s->catalog_dir, "C:\\CATALOG");
  put(s->list_dir, "C:\\LISTS");
  put(s->download_dir, "C:\\DOWNLOAD");
  put(s->archive_dir, "C:\\ARCHIVE");
  put(s->qwk_dir, "C:\\QWK");
  put(s->archiver_dir, "C:\\UTILS");
  put(s->work_dir, "C:\\WORK");
  put(s->reader_dir, "C:\\READER");
  put(s->request_ext, "GET");
  put(s->discard_list, "DISCARD.LST");
  s->floppy_drive = 'A';
  s->completion_sound = 1;
  s->usage_log = 'Y';
  put(s->duplicate_list, "DUPES.LST");
  s->result_detail_pane = 1;
  put(s->label_template, "DISK 001");
  s->request_format = 'Q';

  // Five example sources: name, list type, option letters (conversion pass,
  // date order; 'N' = none / month first, 'C' = scan the list for the order).
  struct Source {
    const char* name;
    const char* type;
    const char* options;
  };
  static const Source kSources[] = {
      {"HOMEBBS", "PCB", "NN"},  {"SHAREBBS", "PCB", "NN"}, {"CDROM", "PCB", "NN"},
      {"AUTOLIST", "AUT", "NC"}, {"WCBOARD", "WC3", "NC"},
  };
  put(s->source_list_format[0], "UPL");  // source 0's slot: the upload file extension
  for (size_t i = 0; i < std::size(kSources); ++i) {
    put(s->source_names[i], kSources[i].name);
    put(s->source_list_format[i + 1], kSources[i].type);
    std::memcpy(s->source_list_options[i], kSources[i].options, 2);
  }

  s->exclude_month = 1;  // exclude nothing: files dated before 1 January 1980
  s->exclude_day = 1;
  s->exclude_year = 0;
  s->use_2rex = 'N';
  s->viewer_mode = 'Y';
  s->use_mouse = 1;
  s->after_catalog = 'N';
  s->check_catalog = 0;
  s->mouse_arrow_cursor = 0;
  s->descript_width = 40;
  s->show_clock = 'Y';
  s->modem_cps = 1440;
  put(s->added_list, "ADDED.LST");
  put(s->output_list_name, "OUTPUT.LST");
  put(s->rex_list_name, "VOLUME.RPT");
  put(s->report_name, "FILENAME.RPT");
  put(s->xref_ext, "XRF");
  put(s->analyze_name_1, "ANALYZE.BAT");
  put(s->analyze_name_2, "NOTFOUND.LST");
  put(s->analyze_templates[0], "echo Checking ~fn");
  put(s->analyze_templates[1], "~zip\\pkunzip -t ~dl\\~fn");
  put(s->analyze_templates[2], "if errorlevel 1 echo ~fn >> ~out\\BADZIP.LST");
  put(s->analyze_templates[3], "copy ~dl\\~fn ~arc");

  // Colours: PC text attributes (background * 16 + foreground). Lists on blue,
  // dialogs and pick lists on cyan, prompts on red, menus and the status line on
  // grey; single-line borders, double lines for dialogs and prompts.
  s->backdrop_colour = 0x19;     // light blue on blue, character 178
  s->list_title_colour = 0x1E;   // yellow on blue
  s->list_border_colour = 0x1B;  // light cyan on blue
  s->list_border_type = 0;
  s->list_text_colour = 0x1F;  // white on blue
  s->list_bar_colour = 0x30;   // black on cyan
  s->list_label_colour = 0x1E;
  s->dialog_border_colour = 0x3F;  // white on cyan
  s->dialog_border_type = 1;
  s->dialog_text_colour = 0x30;
  s->entry_colour = 0x70;  // black on grey
  s->entry_active_colour = 0x1F;
  s->prompt_border_colour = 0x4F;  // white on red
  s->prompt_border_type = 1;
  s->prompt_text_colour = 0x4F;
  s->prompt_bar_colour = 0x70;
  s->prompt_hot_colour = 0x4E;  // yellow on red
  s->tagwin_border_colour = 0x1B;
  s->tagwin_border_type = 0;
  s->tagwin_text_colour = 0x1F;
  s->catalog_title_colour = 0x3E;  // yellow on cyan
  s->catalog_border_colour = 0x3F;
  s->catalog_border_type = 0;
  s->catalog_text_colour = 0x30;
  s->arrow_colour = 0x1E;
  s->pick_border_colour = 0x3F;
  s->pick_border_type = 0;
  s->pick_text_colour = 0x30;
  s->pick_bar_colour = 0x1F;
  s->menu_border_colour = 0x70;
  s->cga_snow = 0;
  s->mono_colours = 0;
  s->menu_border_type = 0;
  s->menu_text_colour = 0x70;
  s->menu_bar_colour = 0x1F;
  s->menu_hot_colour = 0x74;  // red on grey

  o->use_ems = 1;
  o->fill_no_update = 0;
  o->fill_no_label = 0;
  o->fill_verify = 1;
  o->fill_mark = 0;
  o->fill_drive = 'A';
  static const char* const kCustom[] = {"EXE", "COM", "DOC", "TXT"};
  for (size_t i = 0; i < std::size(kCustom); ++i) put(o->custom_extensions[i], kCustom[i]);
  put(o->fill_category, "00001");
  put(o->default_category, "00000");
  o->archive_by_extension = 1;
  o->archive_catalog = 2;  // Y: every member
  put(o->label_templates[0], "DISK 001");
  put(o->label_templates[1], "ARCHIVE 001");
  put(o->label_templates[2], "BACKUP 001");
  put(o->volume_table_name, "QUVOL");
  put(o->archive_table_name, "QUARC");
  o->video_90col = 0;
  o->video_ext_ok = 0;
  o->video_lines = 25;
  for (int i = 0; i < 16; ++i) std::snprintf(o->area_labels[i], sizeof o->area_labels[i], "%d", i);
  for (ShellEntry& e : o->shell_entries) {
    e.video_reset = 'Y';
    e.swap_memory = 'Y';
  }
  for (auto& flag : o->active_flags) put(flag, "Y");
  o->full_recatalog = 0;
  o->extract_descriptions = 1;
  o->viewer_tag_window = 1;
  o->scan_archives = 0;
  put(o->scan_dir, "C:\\SCAN");
  for (int i = 0; i < 15; ++i) {
    o->source_desc_indent[i] = 13;
    o->source_desc_width[i] = 45;
  }
  put(o->viewer_dir, "C:\\VIEWER");
  put(o->viewer_name, "LESS");
  put(o->user_dir, "C:\\FILES");
  put(o->xref_dir, "C:\\ARCHIVE");
  put(o->conference_names[0], "Main Board");
  o->dup_check_length = 4;
}

// Host folder of a "C:\A\B" directory in the home: DIR/a/b.
bool home_folder(const fs::path& home, const char* dos_dir, fs::path* out) {
  std::string_view d(dos_dir);
  if (d.size() < 2 || (d[0] != 'C' && d[0] != 'c') || d[1] != ':') return false;
  d.remove_prefix(2);
  fs::path p = home;
  while (!d.empty()) {
    size_t cut = d.find('\\');
    std::string part(d.substr(0, cut));
    for (char& c : part)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (!part.empty()) p /= part;
    if (cut == std::string_view::npos) break;
    d.remove_prefix(cut + 1);
  }
  *out = p;
  return true;
}

bool read_file(const fs::path& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "quarn-setup: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bytes->clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "quarn-setup: error reading %s\n", path.c_str());
  return ok;
}

// Writes the file whole under a temporary name first, so that a failure never
// leaves a half-written configuration behind.
bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::path tmp = path;
  tmp += ".new";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "quarn-setup: cannot write %s: %s\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok && fs::exists(path, ec)) {  // the new file keeps the old one's permissions
    fs::permissions(tmp, fs::status(path, ec).permissions(), ec);
    ec.clear();
  }
  if (ok) fs::rename(tmp, path, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    std::fprintf(stderr, "quarn-setup: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool load_image(const fs::path& path, std::vector<uint8_t>* bytes) {
  if (!read_file(path, bytes)) return false;
  if (bytes->size() < kConfigFileSize) {
    std::fprintf(stderr, "quarn-setup: %s has %zu bytes, a configuration needs %zu\n", path.c_str(),
                 bytes->size(), kConfigFileSize);
    return false;
  }
  return true;
}

int field_error(int rc, std::string_view name) {
  std::fprintf(stderr, "quarn-setup: %.*s: %s\n", int(name.size()), name.data(),
               config_result_text(rc));
  return EXIT_FIELD;
}

int cmd_show(const fs::path& cfg, std::string_view name) {
  std::vector<uint8_t> bytes;
  if (!load_image(cfg, &bytes)) return EXIT_FILE;
  std::vector<ConfigRef> refs;
  int rc = config_select(name, &refs);
  if (rc != CFG_OK) return field_error(rc, name);
  for (const ConfigRef& r : refs) {
    char label[64];
    char text[512];
    config_value_name(r, label, sizeof label);
    config_format_value(bytes.data(), r, text, sizeof text);
    std::printf("%s = %s\n", label, text);
  }
  return EXIT_OK;
}

int cmd_set(const fs::path& cfg, std::string_view name, std::string_view value) {
  ConfigRef ref{};
  int rc = config_resolve(name, &ref);
  if (rc != CFG_OK) return field_error(rc, name);
  std::vector<uint8_t> bytes;
  if (!load_image(cfg, &bytes)) return EXIT_FILE;
  rc = config_assign_value(bytes.data(), ref, value);
  if (rc != CFG_OK) {
    const ConfigField* f = ref.field;
    field_error(rc, name);
    if (f->kind == ConfigKind::number)
      std::fprintf(stderr, "quarn-setup: %.*s takes a number from %u to %u\n", int(name.size()),
                   name.data(), unsigned(f->min), unsigned(f->max));
    else if (f->kind == ConfigKind::string)
      std::fprintf(stderr, "quarn-setup: %.*s holds at most %u characters\n", int(name.size()),
                   name.data(), unsigned(f->size - 1));
    else if (f->kind == ConfigKind::character)
      std::fprintf(stderr, "quarn-setup: %.*s holds one character\n", int(name.size()),
                   name.data());
    else
      std::fprintf(stderr, "quarn-setup: %.*s holds %u byte%s\n", int(name.size()), name.data(),
                   unsigned(f->size), f->size == 1 ? "" : "s");
    return EXIT_FIELD;
  }
  return write_file(cfg, bytes) ? EXIT_OK : EXIT_FILE;
}

// keep_drives (the set-up program's new home): an existing quarn.drives is kept and
// nothing is printed.
int cmd_init(const fs::path& home, const fs::path* cfg_given, bool force, bool keep_drives = false) {
  fs::path cfg = cfg_given ? *cfg_given : home / "quarn.cfg";
  fs::path drives = home / "quarn.drives";
  std::error_code ec;
  const bool write_drives = !keep_drives || !fs::exists(drives, ec);
  if (!force) {
    for (const fs::path& p : {cfg, drives})
      if ((p != drives || write_drives) && fs::exists(p, ec)) {
        std::fprintf(stderr, "quarn-setup: %s exists (use --force to replace it)\n", p.c_str());
        return EXIT_FILE;
      }
  }
  SetupRecord s;
  OptionsRecord o;
  default_records(&s, &o);

  std::vector<fs::path> folders = {home / "floppy-a"};
  std::vector<uint8_t> image(kConfigFileSize);
  config_serialise(s, o, image.data());
  // Every directory field of the new file gets its folder.
  std::vector<ConfigRef> refs;
  config_select("", &refs);
  for (const ConfigRef& r : refs) {
    std::string_view name(r.field->member ? r.field->member : r.field->name);
    if (r.field->kind != ConfigKind::string || name.size() < 4 ||
        name.substr(name.size() - 4) != "_dir")
      continue;
    const char* value = reinterpret_cast<const char*>(image.data() + r.offset);
    fs::path p;
    if (value[0] != '\0' && home_folder(home, value, &p)) folders.push_back(p);
  }
  for (const fs::path& p : folders) {
    fs::create_directories(p, ec);
    if (ec) {
      std::fprintf(stderr, "quarn-setup: cannot create %s: %s\n", p.c_str(), ec.message().c_str());
      return EXIT_FILE;
    }
  }
  static const char kDrives[] =
      "# Drive table of this Quarn home: LETTER: HOSTPATH [capacity=BYTES cluster=BYTES\n"
      "# cmos=N readonly image]; host paths are relative to this file's folder.\n"
      "C: .\n"
      "# Floppy drive A:, a folder standing for a 1.44 MB disk.\n"
      "A: floppy-a capacity=1457664 cluster=512 cmos=4\n"
      "# Or a floppy image (quarn-setup image floppy-a.img 1.44M MYDISK):\n"
      "# A: floppy-a.img image\n";
  if (write_drives && !write_file(drives, std::vector<uint8_t>(kDrives, kDrives + sizeof kDrives - 1)))
    return EXIT_FILE;
  if (!write_file(cfg, image)) return EXIT_FILE;
  if (!keep_drives) std::printf("Quarn home ready in %s\n", home.c_str());
  return EXIT_OK;
}

// The full-screen set-up program (companions/setup_editor.h) on the file.
int cmd_edit(const fs::path& cfg, const char* argv0) {
  SetupEditHooks hooks;
  hooks.defaults = default_records;
  hooks.make_home = [](const std::string& folder, const std::string& file) {
    fs::path cfg_path(file);
    return cmd_init(fs::path(folder), &cfg_path, false, true) == EXIT_OK;
  };
  hooks.write = [](const std::string& path, const std::vector<uint8_t>& bytes) { return write_file(path, bytes); };
  return setup_edit(cfg.string(), argv0, hooks);
}

// "1A2B-3C4D" (or "1A2B3C4D") -> the serial number.
bool parse_serial(std::string_view text, uint32_t* out) {
  uint32_t v = 0;
  int digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-' && i == 4 && digits == 4) continue;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0 || ++digits > 8) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  if (digits != 8) return false;
  *out = v;
  return true;
}

int cmd_image(const fs::path& image, std::string_view size, std::string_view label, std::string_view serial_text,
              bool force) {
  std::string size_name(size);
  const FatFloppyFormat* format = fat_floppy_format(size_name.c_str());
  if (!format) {
    std::fprintf(stderr, "quarn-setup: %s is no floppy size (160K 180K 320K 360K 720K 1.2M 1.44M 2.88M)\n",
                 size_name.c_str());
    return EXIT_FIELD;
  }
  uint32_t serial = 0;
  if (serial_text.empty()) {
    serial = fat_format_serial();
  } else if (!parse_serial(serial_text, &serial)) {
    std::fprintf(stderr, "quarn-setup: %.*s is no serial number (XXXX-XXXX, hexadecimal)\n",
                 int(serial_text.size()), serial_text.data());
    return EXIT_FIELD;
  }
  std::error_code ec;
  if (!force && fs::exists(image, ec)) {
    std::fprintf(stderr, "quarn-setup: %s exists (use --force to replace it)\n", image.c_str());
    return EXIT_FILE;
  }
  std::string label_text(label);
  int err = fat_format_image(image.c_str(), *format, label_text.c_str(), serial);
  if (err == EINVAL) {
    std::fprintf(stderr, "quarn-setup: \"%s\" cannot be a label (at most 11 characters, none of *?/\\|.,;:+=[]<>\")\n",
                 label_text.c_str());
    return EXIT_FIELD;
  }
  if (err != 0) {
    std::fprintf(stderr, "quarn-setup: cannot write %s: %s\n", image.c_str(), std::strerror(err));
    return EXIT_FILE;
  }
  std::printf("%s: %s floppy image, serial number %04X-%04X\n", image.c_str(), format->name,
              unsigned(serial >> 16), unsigned(serial & 0xFFFF));
  return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path cfg = "quarn.cfg";
  bool cfg_given = false;
  bool force = false;
  int i = 1;
  // Options come before the command; the words after it are taken as they are,
  // so that a value may begin with '-'.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string_view a(argv[i]);
    if ((a == "-f" || a == "--file") && i + 1 < argc) {
      cfg = argv[++i];
      cfg_given = true;
    } else if (a == "--force") {
      force = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return EXIT_OK;
    } else if (a == "--version") {
      std::printf("quarn-setup (Quarn) %s\n", QUARN_VERSION);
      return EXIT_OK;
    } else {
      std::fputs(kUsage, stderr);
      return EXIT_USAGE;
    }
  }
  std::vector<std::string_view> args(argv + i, argv + argc);
  if (args.empty() || (args.size() == 1 && args[0] == "edit")) return cmd_edit(cfg, argv[0]);
  if (!args.empty() && args[0] == "init") {
    if (args.size() == 3 && args[2] == "--force") {
      force = true;
      args.pop_back();
    }
    if (args.size() == 2) return cmd_init(fs::path(args[1]), cfg_given ? &cfg : nullptr, force);
  }
  if ((args.size() == 1 || args.size() == 2) && args[0] == "show")
    return cmd_show(cfg, args.size() == 2 ? args[1] : std::string_view());
  if (args.size() == 3 && args[0] == "set") return cmd_set(cfg, args[1], args[2]);
  if (args.size() >= 3 && args.size() <= 5 && args[0] == "image")
    return cmd_image(fs::path(args[1]), args[2], args.size() > 3 ? args[3] : std::string_view(),
                     args.size() > 4 ? args[4] : std::string_view(), force);
  std::fputs(kUsage, stderr);
  return EXIT_USAGE;
}
