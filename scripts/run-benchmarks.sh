#!/usr/bin/env bash
# Runs every benchmark of the ci build (build-ci/bench, built by ./test.sh or
# `cmake --build --preset ci`; MOVRA_BUILD_DIR names another build folder).
# With --quick each runs only briefly, to prove it works (that is what ./test.sh
# does); without it they run in full.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
shopt -s nullglob
build=${MOVRA_BUILD_DIR:-build-ci}
benches=("$build"/bench/bench_*)
if [ ${#benches[@]} = 0 ]; then
  echo "run-benchmarks.sh: no benchmarks in $build/bench; build them first" >&2
  exit 1
fi
for bench in "${benches[@]}"; do
  [ -x "$bench" ] || continue
  echo "-- $(basename "$bench")"
  if [ $quick = 1 ]; then
    MOVRA_BENCH_QUICK=1 "$bench" --benchmark_min_time=0.01
  else
    "$bench"
  fi
done
