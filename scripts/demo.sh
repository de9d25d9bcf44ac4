#!/usr/bin/env bash
# Installs what is missing, builds the program, makes a ready demo home in home-demo/
# and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ ! -x build/bin/quarn ]; then
  echo "nothing to run yet"
  exit 0
fi
home=home-demo
if [ ! -f "$home/quarn.cfg" ] && [ -x build/bin/quarn-setup ]; then
  build/bin/quarn-setup init "$home"
  bash scripts/demo-home.sh "$home" build
fi
cd "$home"
export ASAN_OPTIONS=detect_leaks=0
exec ../build/bin/quarn "$@"
