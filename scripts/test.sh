#!/usr/bin/env bash
# Sets up, checks the house style and the core's static analysis, builds
# everything and runs every test: the whole suite in a release build, then
# the core tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the fuzz seed corpus is replayed in both), the
# player's timer, threads and preview under ThreadSanitizer, and the fuzz
# corpora once more through clang's libFuzzer with every library instrumented.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Tests that read the shared test data skip on a clone standing alone; where
# the folder is there, a test that cannot find its part of it fails instead.
shared_dir=${VAVAVEZO_SHARED_DIR:-$PWD/../shared}
if [ -d "$shared_dir" ]; then
  export VAVAVEZO_REQUIRE_SHARED_DATA=1
  echo "Shared test data: $shared_dir"
else
  echo "Shared test data not found at $shared_dir: the tests that need it skip"
fi

# Style and static checks come first and fail the run on any difference or
# finding: clang-format over every tracked source, clang-tidy (checks in
# .clang-tidy) over the core, from the release build's compile commands.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAVAVEZO_BENCH=ON >/dev/null
root=$(printf '%s' "$PWD" | sed 's/[][\.*^$()+?{}|]/\\&/g')
run-clang-tidy-14 -j "$jobs" -p build/release -quiet \
  "^$root/(platform/core|colour|codec|formats|player/core|tools/vavavezo)/[A-Za-z]+\.cpp\$" >build/clang-tidy.log 2>&1 ||
  { grep -E 'warning:|error:' build/clang-tidy.log | sort -u; echo "clang-tidy found the above"; exit 1; }

cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVAVAVEZO_GUI=OFF \
  -DVAVAVEZO_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure -L core

# Qt and libstdc++ are not built with ThreadSanitizer: the suppressions name
# the synchronisation inside them that it cannot see.
cmake -S . -B build/threads -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVAVEZO_SANITIZE_THREAD=ON >/dev/null
cmake --build build/threads -j "$jobs" --target player_qt_tests worker_pool_tests codec_parallel_tests
TSAN_OPTIONS="suppressions=$PWD/tests/player-qt/tsan.supp" \
  ctest --test-dir build/threads --output-on-failure -R '^player_qt_tests$'
# The worker pool and the frames it decodes, every test of both programs.
TSAN_OPTIONS="halt_on_error=1" build/threads/tests/platform/worker_pool_tests
TSAN_OPTIONS="halt_on_error=1" build/threads/tests/codec/codec_parallel_tests

# gcc's sanitizers miss what its inlined copies do; clang's build runs each
# seed once through the real libFuzzer program (a replay, not a fuzzing run).
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVAVEZO_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target vv_fuzz_targets
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/fuzz -j "$jobs" --output-on-failure -L fuzz
