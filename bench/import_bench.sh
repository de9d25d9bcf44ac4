#!/bin/sh
# The whole program's list import against sqlite3's .import of the same entries,
# side by side: a PCBoard list shaped as a board's list (import_bench --list:
# areas of names in ascending order, descriptions with continuation lines) and
# the same entries as a tab-separated file. Each run, in turn:
#   A  quarn /i BIG.LST HOMEBBS in a new home (the tables made by that run)
#   A2 the same again in that home (every entry a duplicate)
#   B  sqlite3 on a new database: CREATE TABLE, CREATE INDEX on the name, .import
# Prints every run's wall times and the medians, with A/B taken run by run.
#   bench/import_bench.sh BUILD_DIR [ENTRIES] [RUNS]
# BUILD_DIR is a build with -DQUARN_BENCH=ON (a Release build without sanitizers
# for figures worth quoting).
set -eu
build=${1:?usage: import_bench.sh BUILD_DIR [ENTRIES] [RUNS]}
build=$(cd "$build" && pwd)
entries=${2:-100000}
runs=${3:-7}
command -v sqlite3 >/dev/null 2>&1 || { echo "import_bench.sh: sqlite3 is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/bench/import_bench" --list "$work/BIG.LST" "$entries"
"$build/bin/quarn-setup" init "$work/clean" >/dev/null
echo Esc >"$work/keys"
cat >"$work/import.sql" <<EOF
CREATE TABLE files(name TEXT, size INTEGER, date TEXT, description TEXT);
CREATE INDEX files_name ON files(name);
.mode tabs
.import $work/BIG.LST.tsv files
EOF

now() { date +%s%N; }
seconds() { awk "BEGIN { printf \"%.3f\", ($2 - $1) / 1e9 }"; }

printf '%s entries, %s bytes of list\n' "$entries" "$(wc -c <"$work/BIG.LST")"
printf '%-4s %10s %10s %10s %8s\n' run 'quarn /i' 'again' 'sqlite3' 'A/B'
: >"$work/a"; : >"$work/a2"; : >"$work/b"; : >"$work/r"
i=1
while [ "$i" -le "$runs" ]; do
  rm -rf "$work/home" "$work/db.sqlite"
  cp -r "$work/clean" "$work/home"
  ln "$work/BIG.LST" "$work/home/lists/BIG.LST"
  t0=$(now)
  (cd "$work/home" && PROMPT='$p$g' QUARN_SOUND=off QUARN_KEYS="$work/keys" "$build/bin/quarn" /i BIG.LST HOMEBBS >/dev/null)
  t1=$(now)
  (cd "$work/home" && PROMPT='$p$g' QUARN_SOUND=off QUARN_KEYS="$work/keys" "$build/bin/quarn" /i BIG.LST HOMEBBS >/dev/null)
  t2=$(now)
  sqlite3 "$work/db.sqlite" <"$work/import.sql"
  t3=$(now)
  a=$(seconds "$t0" "$t1"); a2=$(seconds "$t1" "$t2"); b=$(seconds "$t2" "$t3")
  r=$(awk "BEGIN { printf \"%.2f\", $a / $b }")
  printf '%-4s %10s %10s %10s %8s\n' "$i" "$a" "$a2" "$b" "$r"
  echo "$a" >>"$work/a"; echo "$a2" >>"$work/a2"; echo "$b" >>"$work/b"; echo "$r" >>"$work/r"
  i=$((i + 1))
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ma=$(median "$work/a"); ma2=$(median "$work/a2"); mb=$(median "$work/b")
printf '%-4s %10s %10s %10s %8s\n' median "$ma" "$ma2" "$mb" "$(median "$work/r")"
awk "BEGIN { printf \"entries/s: quarn /i %.0f, again %.0f, sqlite3 %.0f\n\", $entries / $ma, $entries / $ma2, $entries / $mb }"
grep -h 'Added' "$work/home/work/QUARN.USE" | tail -2
