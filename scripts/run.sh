#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/editor/zd-gif-vavavezo ]; then
  exec build/release/editor/zd-gif-vavavezo
fi
exec build/release/tools/vavavezo "$@"
