#!/usr/bin/env bash
# Runs every benchmark of the ci build (build-ci, built by ./test.sh or
# `cmake --build --preset ci`; MOVRA_BUILD_DIR names another build folder):
# the Google Benchmark programs (build-ci/bench/bench_*), the whole-process
# conversions against gpsbabel (bench/convert-*.sh), the trip library's import
# and year log (bench/library-*.sh), the window draw benchmark
# (bench/window-draw.sh) and the check of the other outputs
# (bench/check-outputs.sh). Every output of `movra` is compared with the
# checksum kept in bench/expected-outputs.sha256.
#
# --quick  small inputs and short runs, to prove that each benchmark works and
#          that the outputs are still the same bytes (what ./test.sh does);
# (none)   the full inputs, then the table of the measured numbers against the
#          goals: work | movra | gpsbabel | ratio | goal | met.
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
export MOVRA_BUILD_DIR=$build
if [ $quick = 1 ]; then
  export MOVRA_BENCH_QUICK=1
else
  unset MOVRA_BENCH_QUICK
fi
results=$(mktemp)
trap 'rm -f "$results"' EXIT

for bench in "${benches[@]}"; do
  [ -x "$bench" ] || continue
  # The window benchmark needs its input; bench/window-draw.sh makes it.
  [ "$(basename "$bench")" = bench_window_draw ] && continue
  [ "$(basename "$bench")" = bench_slow_addresses ] && continue
  echo "-- $(basename "$bench")"
  if [ $quick = 1 ]; then
    "$bench" --benchmark_min_time=0.01
  else
    "$bench"
  fi
done
for script in bench/convert-*.sh bench/library-*.sh bench/window-draw.sh bench/window-slow-addresses.sh bench/check-outputs.sh; do
  echo "-- $(basename "$script")"
  bash "$script" | tee -a "$results"
done

[ $quick = 1 ] && exit 0

# The table. Each row= line holds name=value pairs.
python3 - "$results" <<'PY'
import sys

rows = {}
for line in open(sys.argv[1]):
    if line.startswith("row="):
        fields = dict(part.split("=", 1) for part in line.split())
        rows[fields["row"]] = fields

def num(row, key):
    return float(rows[row][key])

table = []
def add(work, movra, gpsbabel, ratio, goal, met):
    table.append((work, movra, gpsbabel, ratio, goal, "yes" if met is True else "NO" if met is False else ""))

r = "image-path-csv"
ratio = num(r, "ratio")
add("8 MiB ZI-770 memory image → path CSV",
    "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]),
    "%.3f s, %s MiB" % (num(r, "gpsbabel_s"), rows[r]["gpsbabel_peak_mib"]),
    "%.2f×" % ratio, "≥ 5×", ratio >= 5)
r = "image-decode"
add("same image, decode + conversion only (no output)",
    "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]), "—", "", "", None)
r = "image-generic-path-csv"
ratio = num(r, "ratio")
add("same image read as a generic MediaTek log (--model MTK) → path CSV",
    "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]),
    "%.3f s, %s MiB" % (num(r, "gpsbabel_s"), rows[r]["gpsbabel_peak_mib"]),
    "%.2f×" % ratio, "≥ 10×", ratio >= 10)
r = "image-generic-decode"
slower = 1 / num(r, "ratio")  # the generic layout's time / the fixed ZI-770 layout's
add("same image, generic layout decode + conversion against the fixed ZI-770 layout",
    "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]),
    "ZI-770 layout: %.3f s" % num(r, "gpsbabel_s"), "%.2f× its time" % slower, "≤ 1.2×",
    slower <= 1.2)
r = "gpx-path-csv"
ratio = num(r, "ratio")
peak_ok = num(r, "movra_peak_mib") <= num(r, "gpsbabel_peak_mib")
add("1,000,000-point GPX → path CSV",
    "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]),
    "%.3f s, %s MiB" % (num(r, "gpsbabel_s"), rows[r]["gpsbabel_peak_mib"]),
    "%.2f×" % ratio, "≥ 3×, peak ≤ gpsbabel's", ratio >= 3 and peak_ok)
r = "gpx-dat"
add("that GPX → .dat", "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]),
    "—", "", "", None)
r = "dat-path-csv"
add("that .dat (1M points) → path CSV",
    "%.3f s, %s MiB" % (num(r, "movra_s"), rows[r]["movra_peak_mib"]), "—", "",
    "≤ 0.4 s", num(r, "movra_s") <= 0.4)
r = "library-import"
ratio = num(r, "ratio")
add("16 MiB ZI-770 memory image → trip library (import)",
    "%.3f s, %s MiB" % (num(r, "import_s"), rows[r]["import_peak_mib"]), "—",
    "%.2f× decode → .dat (%.3f s)" % (ratio, num(r, "dat_s")), "≤ 2×", ratio <= 2)
ratio = num(r, "size_ratio")
add("that library file / the same trips as .dat",
    "%s MiB / %s MiB" % (rows[r]["library_mib"], rows[r]["dat_mib"]), "—",
    "%.2f×" % ratio, "≤ 1.5×", ratio <= 1.5)
r = "library-year-log"
y = rows[r]
ratio = num(r, "ratio")
add("log of a year from the library (%s trips, %s fixes) → .xlsx" % (y["trips"], y["points"]),
    "%.3f s" % num(r, "library_s"), "—",
    "%.2f× convert .dat → --vehicle-log (%.3f s)" % (ratio, num(r, "convert_s")), "≤ 1.5×",
    ratio <= 1.5)
ratio = num(r, "size_ratio")
add("that year's library file / its .dat (imported in %.3f s)" % num(r, "import_s"),
    "%s MiB / %s MiB" % (y["library_mib"], y["dat_mib"]), "—", "%.2f×" % ratio, "≤ 1.5×",
    ratio <= 1.5)
r = "window-draw"
w = rows[r]
add("window: 16 MiB memory (%s fixes, %s tracks) → every track drawn" % (w["fixes"], w["tracks"]),
    "%.3f s (handed to the map view %.3f s)" % (num(r, "drawn_s"), num(r, "handed_s")), "", "",
    "≤ 2 s", num(r, "drawn_s") <= 2.0)
add("window: longest freeze while drawing (window / page)",
    "%.0f ms / %.0f ms" % (num(r, "ui_stall_ms"), num(r, "page_stall_ms")), "", "",
    "≤ 200 ms", max(num(r, "ui_stall_ms"), num(r, "page_stall_ms")) <= 200)
add("map: frame time median during pan and zoom (%s frames; longest)" % w["frames"],
    "%.1f ms (%.0f ms)" % (num(r, "frame_median_ms"), num(r, "frame_max_ms")), "", "",
    "≤ 33 ms", num(r, "frame_median_ms") <= 33)
add("map: longest frame during the scripted pan and zoom (same %s frames)" % w["frames"],
    "%.0f ms (90%% within %.0f ms, %.0f over 50 ms; processor %.1f s)"
    % (num(r, "frame_max_ms"), num(r, "frame_p90_ms"), num(r, "frames_over_50ms"),
       num(r, "pan_cpu_ms") / 1000), "", "", "≤ 100 ms", num(r, "frame_max_ms") <= 100)
r = "window-slow-addresses"
add("window: %s trips read, address service answering after 1 s → every track drawn"
    % rows[r]["tracks"],
    "%.3f s (addresses all in after %.1f s)" % (num(r, "drawn_s"), num(r, "addresses_s")), "", "",
    "≤ 2 s", num(r, "drawn_s") <= 2.0)

print()
print("| work | movra | gpsbabel | ratio | goal | met |")
print("|---|---|---|---|---|---|")
for row in table:
    print("| " + " | ".join(row) + " |")
PY
