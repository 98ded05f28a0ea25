#!/usr/bin/env bash
# The main window after a read of twenty trips while the address service answers
# each request after a second (bench/bench_slow_addresses.cpp): the tracks are
# drawn without waiting for the addresses. Prints one result line:
#
#   row=window-slow-addresses drawn_s=S listed_s=S addresses_s=S tracks=N answered_when_drawn=N
. "$(dirname "$0")/conversion-lib.sh"
program=$bench_build/bench/bench_slow_addresses
if [ ! -x "$program" ]; then
  echo "window-slow-addresses.sh: $program is missing; build first (cmake --build --preset ci)" >&2
  exit 1
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if ! "$program" --benchmark_format=json >"$bench_work/slow.json" 2>"$bench_work/slow.err"; then
  echo "window-slow-addresses.sh: $program failed" >&2
  tail -n 20 "$bench_work/slow.err" >&2
  exit 1
fi
python3 - "$bench_work/slow.json" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
if run.get("error_occurred"):
    sys.exit("window-slow-addresses.sh: " + run.get("error_message", "failed"))
print("row=window-slow-addresses drawn_s=%.3f listed_s=%.3f addresses_s=%.3f tracks=%d answered_when_drawn=%d"
      % (run["drawn_s"], run["listed_s"], run["addresses_s"], run["tracks"], run["answered_when_drawn"]))
PY
