// The template increment over any bytes in `label_template` (a configuration
// field), with no tables open: every template is then free as it stands.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/core/config.h"
#include "catalog/labels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* tmpl = setup_record.label_template;
  const size_t n = size < sizeof setup_record.label_template - 1 ? size : sizeof setup_record.label_template - 1;
  std::memcpy(tmpl, data, n);
  tmpl[n] = '\0';
  int r = next_template_label();
  if (r != TEMPLATE_NONE && r != TEMPLATE_FREE) __builtin_trap();
  if (tmpl[sizeof setup_record.label_template - 1] != '\0') __builtin_trap();
  return 0;
}
