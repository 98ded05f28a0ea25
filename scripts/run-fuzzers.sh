#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (MOVRA_FUZZ_SECONDS, default 20) from its seed corpus in tests/fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${MOVRA_FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
shopt -s nullglob
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=tests/fuzz/corpus/$name
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "-- $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work.crash-" "${args[@]}" 2>"$work.log" || { tail -n 60 "$work.log"; exit 1; }
  grep -E '^(Done|#[0-9]+ +DONE)' "$work.log" | tail -n 1 || true
  rm -rf "$work" "$work.log"
done
