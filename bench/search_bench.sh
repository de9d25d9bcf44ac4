#!/bin/sh
# The search benchmark against ripgrep: a file database of RECORDS records (one in
# five holding "widget") searched in Output List mode, and ripgrep over the same
# records as a text file, writing the matching lines.
#   bench/search_bench.sh BUILD_DIR [RECORDS] [FOLDER]
# BUILD_DIR is a build with -DQUARN_BENCH=ON (a Release build without sanitizers
# for figures worth quoting). The database and the text file are made once in
# FOLDER (default a temporary folder, removed at the end) and reused by later runs.
set -eu
build=${1:?usage: search_bench.sh BUILD_DIR [RECORDS] [FOLDER]}
records=${2:-1000000}
folder=${3:-}
keep=1
if [ -z "$folder" ]; then
  folder=$(mktemp -d)
  keep=0
fi
if ! command -v rg >/dev/null 2>&1; then
  apt-get install -y ripgrep >/dev/null
fi
bench="$build/bin/bench/search_bench"
# The first run imports the list (timed on its own line); the runs after it only
# search.
"$bench" "$records" "$folder"
for run in 1 2 3; do
  "$bench" "$records" "$folder" | grep '^output list'
done
text="$folder/LISTS/TEXT.TXT"
for run in 1 2 3; do
  start=$(date +%s.%N)
  rg -i -F widget "$text" > "$folder/rg.out" || true
  end=$(date +%s.%N)
  echo "rg -i -F widget     $(wc -l < "$folder/rg.out") lines   $(awk "BEGIN { print $end - $start }") s"
done
[ "$keep" = 1 ] || rm -rf "$folder"
