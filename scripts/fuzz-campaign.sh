#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build side by side, each on a copy of its
# seed corpus, for SECONDS (default 1800), at low priority; prints one line per
# target (executions, coverage, features, crashes). Crashing inputs stay in
# OUT/art/TARGET/; copy them into fuzz/corpus/NAME/ beside the fix. TARGETS (names
# without _fuzz, separated by blanks) limits the run to those targets.
#   scripts/fuzz-campaign.sh BUILD_FUZZ_DIR [SECONDS] [OUT]
set -euo pipefail
build=${1:?usage: fuzz-campaign.sh BUILD_FUZZ_DIR [SECONDS] [OUT]}
seconds=${2:-1800}
out=${3:-$(mktemp -d)}
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$out"
for t in "$build"/bin/fuzz/*_fuzz; do
  n=$(basename "$t"); c=${n%_fuzz}
  if [ -n "${TARGETS:-}" ] && ! printf ' %s ' "$TARGETS" | grep -q " $c "; then continue; fi
  mkdir -p "$out/corpus/$n" "$out/art/$n"
  [ -d "$root/fuzz/corpus/$c" ] && cp -r "$root/fuzz/corpus/$c/." "$out/corpus/$n/"
  ( nice -n 19 "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/art/$n/" "$out/corpus/$n" > "$out/$n.log" 2>&1 || true ) &
done
wait
printf '%-22s %12s %6s %7s %s\n' target executions cov ft crashes
for log in "$out"/*_fuzz.log; do
  n=$(basename "$log" .log)
  ex=$(awk '/number_of_executed_units/ {print $2}' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  printf '%-22s %12s %6s %7s %s\n' "$n" "${ex:-?}" "${cov:-?}" "${ft:-?}" "$(ls "$out/art/$n" | wc -l)"
done
