#!/bin/sh
# The export benchmark against sqlite3: quarn-db export of a file database of
# RECORDS records (made by search_bench, one source) as CSV and as JSON Lines, and
# sqlite3 printing the same decoded rows from a table made of that CSV, with
# -csv and with -json.
#   bench/export_bench.sh BUILD_DIR [RECORDS] [FOLDER]
# BUILD_DIR is a build with -DQUARN_BENCH=ON (a Release build without sanitizers
# for figures worth quoting). The database, the quarn.cfg naming its source and
# the SQLite file are made once in FOLDER (default a temporary folder, removed at
# the end) and reused by later runs. Each command below runs three times; for
# figures to quote, time the four commands the script prints as whole processes
# over several runs.
set -eu
build=${1:?usage: export_bench.sh BUILD_DIR [RECORDS] [FOLDER]}
records=${2:-1000000}
folder=${3:-}
keep=1
if [ -z "$folder" ]; then
  folder=$(mktemp -d)
  keep=0
fi
if ! command -v sqlite3 >/dev/null 2>&1; then
  apt-get install -y sqlite3 >/dev/null
fi
if [ ! -f "$folder/DATA/QUFILES.DB" ]; then
  "$build/bin/bench/search_bench" "$records" "$folder" >/dev/null
fi
if [ ! -f "$folder/home/quarn.cfg" ]; then
  "$build/bin/quarn-setup" init "$folder/home" >/dev/null
fi
db="$folder/DATA/QUFILES"
cfg="$folder/home/quarn.cfg"
if [ ! -f "$folder/files.sqlite" ]; then
  "$build/bin/quarn-db" export "$db" --csv --config "$cfg" > "$folder/files.csv"
  sqlite3 "$folder/files.sqlite" ".import --csv $folder/files.csv files"
fi
rows=$(sqlite3 "$folder/files.sqlite" 'select count(*) from files')
echo "$rows rows, $(wc -c < "$folder/files.csv") bytes of CSV"

run() {
  label=$1
  shift
  for n in 1 2 3; do
    start=$(date +%s.%N)
    "$@" > "$folder/out"
    end=$(date +%s.%N)
    printf '%-26s %10s bytes  %s s\n' "$label" "$(wc -c < "$folder/out")" "$(awk "BEGIN { print $end - $start }")"
  done
}
run "quarn-db export --csv" "$build/bin/quarn-db" export "$db" --csv --config "$cfg"
run "sqlite3 -csv -header" sqlite3 -csv -header "$folder/files.sqlite" 'select * from files'
run "quarn-db export --json" "$build/bin/quarn-db" export "$db" --json --config "$cfg"
run "sqlite3 -json" sqlite3 -json "$folder/files.sqlite" 'select * from files'
# The two CSV outputs hold the same rows (sqlite3 quotes a few fields differently).
"$build/bin/quarn-db" export "$db" --csv --config "$cfg" | cmp -s - "$folder/files.csv" && echo "export is stable"
echo "commands:"
echo "  $build/bin/quarn-db export $db --csv --config $cfg"
echo "  sqlite3 -csv -header $folder/files.sqlite 'select * from files'"
echo "  $build/bin/quarn-db export $db --json --config $cfg"
echo "  sqlite3 -json $folder/files.sqlite 'select * from files'"
[ "$keep" = 1 ] || rm -rf "$folder"
