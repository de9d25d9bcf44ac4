// Entry forms: fields edited in the active window, each on a caller's fixed-width
// NUL-terminated buffer and a mask (platform/kit/mask.h).
//
// Declaring: form_begin with the field and active-field attributes, then one
// form_field per field (in the order Enter and Tab visit them), optional key
// bindings, then form_run. The form draws in the window active when form_run
// starts; field positions count inside it.
//
// Buffers: a field is as wide as its mask has positions. On form_run each buffer
// is blank-padded to the width, its fixed mask characters are put in place and a
// NUL ends it at the width; the caller reads it back the same way (trailing
// blanks included). Esc puts every buffer back exactly as it was before the run.
//
// Keys while a field is active:
//   characters      typed at the cursor when the mask position accepts them
//                   (converted by the mask and the field's conversion), else the
//                   bell; insert mode shifts the rest of the field right
//   Left / Right    previous / next editable position (fixed ones are skipped)
//   Home / End      first position / after the last non-blank character
//   Del / BS        delete at / before the cursor, the rest moves left
//   Ins             insert / overwrite (the form starts in overwrite mode)
//   Ctrl-U          clears the field
//   Enter           next field; on the last field it accepts the form
//   Tab / Down      next field (the last wraps to the first)
//   Shift-Tab / Up  previous field (the first wraps to the last)
//   Ctrl-Enter      accepts the form from any field
//   Esc             cancels the form
// Mouse: a left press on a field moves there; the right button acts as Esc.
//
// Leaving a field (any way but Esc): a '9' conversion right-aligns the field's
// text; then the validation function may refuse it, and the cursor stays in the
// field. Keys bound to the field (or to the whole form) run their function
// instead of editing; keys pushed into the keyboard buffer are read as if typed.
// The current help category is the active field's, and is restored on return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kit/mask.h"

struct Form;

// Returns 0 to accept the field, non-zero to refuse it (the function shows why).
typedef int (*FormValidateFn)(Form* form, int field);
// Runs for a bound key; returns one of FORM_KEY_*.
typedef int (*FormKeyFn)(Form* form, int field, int key);

enum : int {
  FORM_KEY_CONTINUE = 0,   // go on editing
  FORM_KEY_ENTER = 1,      // then act as Enter in the field
  FORM_KEY_CANCEL = 2,     // then act as Esc
};

// form_run results.
enum : int { FORM_ACCEPTED = 0, FORM_CANCELLED = 1, FORM_FAILED = -1 };

struct FormKey {
  int key;
  FormKeyFn fn;
};

struct FormField {
  int row, col;
  char* buffer;
  size_t size;                 // bytes of the buffer, at least width + 1
  int width;
  const char* mask;
  MaskPosition pos[MASK_MAX_POSITIONS];
  char conversion;             // 'U' upper case, '9' numeric, 0 none
  FormValidateFn validate;
  int help;
  std::vector<FormKey> keys;
};

struct Form {
  uint8_t field_attr = 0x07;
  uint8_t active_attr = 0x70;
  std::vector<FormField> fields;
  std::vector<FormKey> keys;   // bound in every field
  void* user = nullptr;        // for the caller's functions
  // While running:
  int current = -1;            // active field
  int cursor = 0;              // position in the active field
  bool insert = false;
  int window = 0;
};

void form_begin(Form* form, uint8_t field_attr, uint8_t active_attr);
// Adds a field. Returns its index, or -1 when the mask is empty or the buffer
// cannot hold the mask's width and a NUL.
// Requires: buffer and mask stay valid while the form runs.
int form_field(Form* form, int row, int col, char* buffer, size_t size, const char* mask,
               char conversion, FormValidateFn validate, int help);
// Binds a key to a field (field = -1: to every field). Binding again replaces.
// Returns 0 or -1.
int form_bind_key(Form* form, int field, int key, FormKeyFn fn);
void form_unbind_key(Form* form, int field, int key);

// Runs the form. Returns FORM_ACCEPTED, FORM_CANCELLED, or FORM_FAILED (no field,
// or no window is active).
int form_run(Form* form);

// For validation and key functions: places the cursor in the active field (a
// fixed position moves on to the next editable one) and redraws a field after
// its buffer was changed.
void form_set_cursor(Form* form, int position);
void form_redraw_field(Form* form, int field);
