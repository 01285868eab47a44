#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into $OX_FUZZ_BUILD_DIR (default
# build-fuzz/) and runs each for the given number of seconds (default 10), starting from the
# seeds in fuzz/corpus/<name>/. New inputs collect in <build>/corpus/<name>/; a crash stops
# the script with the failing input written to <build>/crashes/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-10}"
"$root/scripts/deps.sh" clang-14 libclang-rt-14-dev
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DOX_FUZZ=ON \
  -DOX_BUILD_TESTS=OFF -DOX_BUILD_BENCH=OFF >/dev/null
names=()
for src in "$root"/fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
cmake --build "$build" --target "${names[@]/#/fuzz_}"
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/crashes"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  echo "== fuzz_$name for ${seconds}s"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name-" "$corpus" "${seeds[@]}"
done
