#!/usr/bin/env bash
# Fills a new demo home with imported lists: copies a few real BBS lists from the
# test fixtures into the home's list folder, points their sources at the right list
# types and imports them with the program's /i batch mode, so that searching and
# browsing show something at once.
#   scripts/demo-home.sh HOME [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
home="$1"
bin="$(cd "${2:-$root/build}" && pwd)/bin"
fixtures="$root/tests/fixtures/lists"
[ -x "$bin/quarn" ] && [ -x "$bin/quarn-setup" ] || { echo "demo-home: programs not built"; exit 0; }

mkdir -p "$home/lists"
cp "$fixtures/pcboard/DIR5" "$home/lists/DIR5.LST"
cp "$fixtures/pcboard/DIR10" "$home/lists/DIR10.LST"
cp "$fixtures/pcboard/DIR1" "$home/lists/DIR1.LST"

cd "$home"
setup() { "$bin/quarn-setup" set "$1" "$2" >/dev/null; }
# The three sources of these lists read the PCBoard layout.
setup "source_list_format[1]" PCB
setup "source_list_format[2]" PCB
setup "source_list_format[3]" PCB
setup completion_sound 0

export ASAN_OPTIONS=detect_leaks=0 QUARN_SOUND=off
import() {
  # Batch runs are headless: an empty key script, no terminal needed.
  QUARN_KEYS=/dev/null "$bin/quarn" -i "$1" "$2" >/dev/null || echo "demo-home: import of $1 ended with $?"
}
import DIR5.LST HOMEBBS
import DIR10.LST SHAREBBS
import DIR1.LST CDROM
echo "demo-home: lists imported into $home"
