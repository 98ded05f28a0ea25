#!/usr/bin/env bash
# Runs every benchmark of build/bench. With --quick each runs only briefly, to
# prove it works (that is what ./test.sh does); without it they run in full.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
shopt -s nullglob
for bench in build/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "-- $(basename "$bench")"
  if [ $quick = 1 ]; then
    MOVRA_BENCH_QUICK=1 "$bench" --benchmark_min_time=0.01
  else
    "$bench"
  fi
done
