#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in their own build folder (default
# build-fuzz/, the normal build is left alone) and runs each for the given number of
# seconds (default 60), starting from the seeds in fuzz/corpus/<target>/ when there are any.
# Usage: scripts/fuzz.sh [seconds] [target...]
# Corpora grow in <build>/corpus/<target>; crashes and other findings are written to
# <build>/findings/<target>/. The exit status is not 0 when a target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

"$root/scripts/deps.sh" clang-14 libclang-rt-14-dev
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
fi
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DOX_FUZZ=ON \
  -DOX_BUILD_TESTS=OFF -DOX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  seeds=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds+=("$root/fuzz/corpus/$target")
  echo "== $target, $seconds s"
  "$build/fuzz/$target" "${options[@]}" "$corpus" "${seeds[@]}" || status=1
done
exit $status
