#!/usr/bin/env bash
# Configures and builds the tree into build/ (sanitizers on, warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=ON -DQUARN_WERROR=ON >/dev/null
cmake --build build
