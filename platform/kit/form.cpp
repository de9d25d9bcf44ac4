// Entry forms: the field editor and the moves between fields.
#include "platform/kit/form.h"

#include <cstring>
#include <string>

#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace {

bool editable(const FormField& f, int p) { return p >= 0 && p < f.width && !mask_is_fixed(f.pos[p]); }

int next_editable(const FormField& f, int p) {
  for (int i = p + 1; i < f.width; ++i) {
    if (editable(f, i)) return i;
  }
  return -1;
}

int prev_editable(const FormField& f, int p) {
  for (int i = p - 1; i >= 0; --i) {
    if (editable(f, i)) return i;
  }
  return -1;
}

int first_editable(const FormField& f) { return next_editable(f, -1); }
int last_editable(const FormField& f) { return prev_editable(f, f.width); }

void draw_field(const Form* form, int idx, bool active) {
  const FormField& f = form->fields[static_cast<size_t>(idx)];
  if (ms_present()) ms_hide();
  uint8_t attr = active ? form->active_attr : form->field_attr;
  for (int i = 0; i < f.width; ++i) {
    win_put_char(f.row, f.col + i, static_cast<uint8_t>(f.buffer[i]), attr);
  }
  if (ms_present()) ms_show();
}

// Blank-pads the buffer to the width, puts the fixed characters in place and
// ends it with a NUL.
void normalise(FormField* f) {
  size_t len = strnlen(f->buffer, f->size);
  for (int i = 0; i < f->width; ++i) {
    if (mask_is_fixed(f->pos[i])) {
      f->buffer[i] = f->pos[i].code;
    } else if (static_cast<size_t>(i) >= len || f->buffer[i] == 0) {
      f->buffer[i] = ' ';
    }
  }
  f->buffer[f->width] = 0;
}

// Removes the character at p; the editable characters after it move left.
void delete_at(FormField* f, int p) {
  int q = next_editable(*f, p);
  while (q >= 0) {
    f->buffer[p] = f->buffer[q];
    p = q;
    q = next_editable(*f, q);
  }
  f->buffer[p] = ' ';
}

// Opens a blank at p; the editable characters from p move right, the last drops.
void open_at(FormField* f, int p) {
  int q = last_editable(*f);
  while (q > p) {
    int r = prev_editable(*f, q);
    f->buffer[q] = f->buffer[r];
    q = r;
  }
  f->buffer[p] = ' ';
}

// '9' conversion: the field's text right-aligned (fields without fixed positions).
void right_align(FormField* f) {
  for (int i = 0; i < f->width; ++i) {
    if (mask_is_fixed(f->pos[i])) return;
  }
  std::string text;
  for (int i = 0; i < f->width; ++i) {
    if (f->buffer[i] != ' ') text.push_back(f->buffer[i]);
  }
  std::memset(f->buffer, ' ', static_cast<size_t>(f->width));
  std::memcpy(f->buffer + f->width - static_cast<int>(text.size()), text.data(), text.size());
}

void place_cursor(Form* form) {
  const FormField& f = form->fields[static_cast<size_t>(form->current)];
  if (form->cursor < 0) form->cursor = 0;
  if (form->cursor >= f.width) form->cursor = f.width - 1;
  win_cursor_place(f.row, f.col + form->cursor);
}

void enter_field(Form* form, int idx, int cursor) {
  form->current = idx;
  const FormField& f = form->fields[static_cast<size_t>(idx)];
  form->cursor = cursor >= 0 && editable(f, cursor) ? cursor : first_editable(f);
  if (form->cursor < 0) form->cursor = 0;
  help_set_category(f.help);
  draw_field(form, idx, true);
}

// Ends editing of the active field. Returns false when the field is refused.
bool leave_field(Form* form) {
  int idx = form->current;
  FormField& f = form->fields[static_cast<size_t>(idx)];
  if (f.conversion == '9') right_align(&f);
  draw_field(form, idx, true);
  if (f.validate != nullptr) {
    int saved = form->cursor;
    form->cursor = -1;  // a validator may place it
    int refused = f.validate(form, idx);
    if (win_active() != form->window) win_activate(form->window);
    if (refused != 0) {
      if (form->cursor < 0) form->cursor = saved;
      draw_field(form, idx, true);
      return false;
    }
  }
  draw_field(form, idx, false);
  return true;
}

void type_char(Form* form, unsigned char c) {
  FormField& f = form->fields[static_cast<size_t>(form->current)];
  int p = form->cursor;
  if (!editable(f, p) || !mask_accepts(f.pos[p], c)) {
    kit_bell();
    return;
  }
  int before = prev_editable(f, p);
  unsigned char prev = before >= 0 && before == p - 1 ? static_cast<unsigned char>(f.buffer[before]) : ' ';
  if (form->insert) open_at(&f, p);
  f.buffer[p] = static_cast<char>(mask_convert(f.pos[p], c, prev, f.conversion));
  int n = next_editable(f, p);
  if (n >= 0) form->cursor = n;
  draw_field(form, form->current, true);
}

// Finds the function bound to key in the active field or the whole form.
FormKeyFn bound(const Form* form, int key) {
  for (const FormKey& k : form->fields[static_cast<size_t>(form->current)].keys) {
    if (k.key == key) return k.fn;
  }
  for (const FormKey& k : form->keys) {
    if (k.key == key) return k.fn;
  }
  return nullptr;
}

enum Move { STAY, NEXT, PREV, ACCEPT, ENTER, CANCEL };

// Handles an editing key. Returns the move it asks for.
Move edit_key(Form* form, int key) {
  FormField& f = form->fields[static_cast<size_t>(form->current)];
  int p = form->cursor;
  switch (key) {
    case KEY_ENTER: return ENTER;
    case KEY_TAB: case KEY_DOWN: return NEXT;
    case KEY_SHIFT_TAB: case KEY_UP: return PREV;
    case KEY_CTRL_ENTER: return ACCEPT;
    case KEY_ESC: return CANCEL;
    case KEY_LEFT: {
      int q = prev_editable(f, p);
      if (q >= 0) form->cursor = q;
      return STAY;
    }
    case KEY_RIGHT: {
      int q = next_editable(f, p);
      if (q >= 0) form->cursor = q;
      return STAY;
    }
    case KEY_HOME:
      form->cursor = first_editable(f);
      return STAY;
    case KEY_END: {
      int end = -1;
      for (int i = 0; i < f.width; ++i) {
        if (editable(f, i) && f.buffer[i] != ' ') end = i;
      }
      int q = end < 0 ? first_editable(f) : next_editable(f, end);
      form->cursor = q >= 0 ? q : last_editable(f);
      return STAY;
    }
    case KEY_DEL:
      if (editable(f, p)) delete_at(&f, p);
      break;
    case KEY_BS: {
      int q = prev_editable(f, p);
      if (q < 0) return STAY;
      form->cursor = q;
      delete_at(&f, q);
      break;
    }
    case KEY_INS:
      form->insert = !form->insert;
      kb_set_insert(form->insert ? 1 : 0);
      if (form->insert) {
        scr_cursor_shape(0, 7);
      } else {
        scr_cursor_shape(6, 7);
      }
      return STAY;
    case KEY_CTRL_U:
      for (int i = 0; i < f.width; ++i) {
        if (editable(f, i)) f.buffer[i] = ' ';
      }
      form->cursor = first_editable(f);
      break;
    default: {
      int ch = kb_char(key);
      if (ch >= ' ') type_char(form, static_cast<unsigned char>(ch));
      return STAY;
    }
  }
  draw_field(form, form->current, true);
  return STAY;
}

int field_at(const Form* form, int row, int col, int* pos) {
  WinInfo info{};
  win_info(form->window, &info);
  int inset = info.border == WIN_NO_BORDER ? 0 : 1;
  int r = row - info.top - inset, c = col - info.left - inset;
  for (size_t i = 0; i < form->fields.size(); ++i) {
    const FormField& f = form->fields[i];
    if (r == f.row && c >= f.col && c < f.col + f.width) {
      *pos = c - f.col;
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

void form_begin(Form* form, uint8_t field_attr, uint8_t active_attr) {
  *form = Form{};
  form->field_attr = field_attr;
  form->active_attr = active_attr;
}

int form_field(Form* form, int row, int col, char* buffer, size_t size, const char* mask,
               char conversion, FormValidateFn validate, int help) {
  if (buffer == nullptr || mask == nullptr) return -1;
  FormField f{};
  f.row = row;
  f.col = col;
  f.buffer = buffer;
  f.size = size;
  f.mask = mask;
  f.width = mask_parse(mask, f.pos, MASK_MAX_POSITIONS);
  if (f.width == 0 || size < static_cast<size_t>(f.width) + 1) return -1;
  f.conversion = conversion;
  f.validate = validate;
  f.help = help;
  form->fields.push_back(std::move(f));
  return static_cast<int>(form->fields.size()) - 1;
}

int form_bind_key(Form* form, int field, int key, FormKeyFn fn) {
  std::vector<FormKey>* keys = &form->keys;
  if (field >= 0) {
    if (field >= static_cast<int>(form->fields.size())) return -1;
    keys = &form->fields[static_cast<size_t>(field)].keys;
  }
  for (FormKey& k : *keys) {
    if (k.key == key) {
      k.fn = fn;
      return 0;
    }
  }
  keys->push_back(FormKey{key, fn});
  return 0;
}

void form_unbind_key(Form* form, int field, int key) {
  std::vector<FormKey>* keys = &form->keys;
  if (field >= 0) {
    if (field >= static_cast<int>(form->fields.size())) return;
    keys = &form->fields[static_cast<size_t>(field)].keys;
  }
  for (size_t i = 0; i < keys->size(); ++i) {
    if ((*keys)[i].key == key) {
      keys->erase(keys->begin() + static_cast<long>(i));
      return;
    }
  }
}

void form_set_cursor(Form* form, int position) {
  if (form->current < 0) return;
  const FormField& f = form->fields[static_cast<size_t>(form->current)];
  if (position < 0) position = 0;
  if (position >= f.width) position = f.width - 1;
  form->cursor = editable(f, position) ? position : next_editable(f, position);
  if (form->cursor < 0) form->cursor = last_editable(f);
}

void form_redraw_field(Form* form, int field) {
  if (field < 0 || field >= static_cast<int>(form->fields.size())) return;
  draw_field(form, field, field == form->current);
}

int form_run(Form* form) {
  if (form->fields.empty() || win_active() == 0) return FORM_FAILED;
  form->window = win_active();
  std::vector<std::vector<char>> saved;
  for (FormField& f : form->fields) {
    saved.emplace_back(f.buffer, f.buffer + f.size);
    normalise(&f);
  }
  for (size_t i = 0; i < form->fields.size(); ++i) draw_field(form, static_cast<int>(i), false);
  int was_visible = scr_cursor_visible();
  int shape_start = 0, shape_end = 0;
  scr_cursor_get_shape(&shape_start, &shape_end);
  form->insert = false;
  scr_cursor_shape(6, 7);
  scr_cursor_show();
  help_push_category(0);
  enter_field(form, 0, -1);
  int last = static_cast<int>(form->fields.size()) - 1;
  int result = FORM_CANCELLED;
  for (;;) {
    if (win_active() != form->window) win_activate(form->window);
    place_cursor(form);
    KbEvent ev{};
    kb_wait_event(&ev);
    Move move = STAY;
    int target = -1, target_pos = -1;
    if (ev.type == KB_EVENT_MOUSE) {
      if (ev.button == MS_RIGHT) {
        move = CANCEL;
      } else if (ev.button == MS_LEFT) {
        target = field_at(form, ev.row, ev.col, &target_pos);
        if (target == form->current) {
          form_set_cursor(form, target_pos);
          target = -1;
        }
      }
    } else if (FormKeyFn fn = bound(form, ev.key)) {
      int r = fn(form, form->current, ev.key);
      if (win_active() != form->window) win_activate(form->window);
      draw_field(form, form->current, true);
      move = r == FORM_KEY_ENTER ? ENTER : r == FORM_KEY_CANCEL ? CANCEL : STAY;
    } else {
      move = edit_key(form, ev.key);
    }
    if (move == CANCEL) break;
    if (move == ENTER) move = form->current == last ? ACCEPT : NEXT;
    if (move == NEXT) target = form->current == last ? 0 : form->current + 1;
    if (move == PREV) target = form->current == 0 ? last : form->current - 1;
    if (move == ACCEPT) {
      if (leave_field(form)) {
        result = FORM_ACCEPTED;
        break;
      }
      continue;
    }
    if (target >= 0 && leave_field(form)) enter_field(form, target, target_pos);
  }
  if (result == FORM_CANCELLED) {
    for (size_t i = 0; i < form->fields.size(); ++i) {
      std::memcpy(form->fields[i].buffer, saved[i].data(), saved[i].size());
      draw_field(form, static_cast<int>(i), false);
    }
  }
  help_pop_category();
  scr_cursor_shape(shape_start, shape_end);
  if (!was_visible) scr_cursor_hide();
  form->current = -1;
  return result;
}
