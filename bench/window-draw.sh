#!/usr/bin/env bash
# The main window from the end of a download to every track drawn, and the map
# while panned and zoomed (bench/bench_window_draw.cpp), on a full 16 MiB
# "ZI-770" memory (about 520,000 fixes; a quarter-megabyte in the quick run).
# Prints one result line:
#
#   row=window-draw listed_s=S handed_s=S drawn_s=S ui_stall_ms=M page_stall_ms=M frame_median_ms=M frame_p90_ms=M frame_max_ms=M frames_over_50ms=N pan_cpu_ms=M tracks=N fixes=N
. "$(dirname "$0")/conversion-lib.sh"
if [ "$bench_size" = full ]; then
  bench_image_bytes=16777216
fi
image=$(bench_image)
program=$bench_build/bench/bench_window_draw
if [ ! -x "$program" ]; then
  echo "window-draw.sh: $program is missing; build first (cmake --build --preset ci)" >&2
  exit 1
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if ! MOVRA_BENCH_IMAGE=$image "$program" --benchmark_format=json >"$bench_work/window.json" 2>"$bench_work/window.err"; then
  echo "window-draw.sh: $program failed" >&2
  tail -n 20 "$bench_work/window.err" >&2
  exit 1
fi
python3 - "$bench_work/window.json" "$bench_size" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
if run.get("error_occurred"):
    sys.exit("window-draw.sh: " + run.get("error_message", "failed"))
keys = ["listed_s", "handed_s", "drawn_s", "update_ms", "ui_stall_ms", "page_stall_ms", "frame_median_ms",
        "frame_p90_ms", "frame_max_ms", "frames_over_50ms", "pan_cpu_ms"]
line = "row=window-draw " + " ".join("%s=%.3f" % (k, run[k]) for k in keys)
print(line + " tracks=%d fixes=%d frames=%d size=%s" % (run["tracks"], run["fixes"], run["frames"], sys.argv[2]))
PY
