#!/usr/bin/env bash
# Builds what the tests need (not the benchmarks) and runs every test (GUI tests run
# offscreen), then gives every fuzz target a short run (OX_FUZZ_SECONDS each, default 3; 0
# skips it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OX_BUILD_DIR:-$root/build}"
OX_TARGETS="${OX_TARGETS:-ox_check}" "$root/scripts/build.sh" "$@"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
cd "$build"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
  ctest --output-on-failure --timeout 300 -j "$(nproc)"
seconds="${OX_FUZZ_SECONDS:-3}"
if [ "$seconds" != 0 ]; then
  "$root/scripts/fuzz.sh" "$seconds"
fi
