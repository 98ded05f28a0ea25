# Shared by the conversion benchmarks (bench/convert-*.sh); sourced, not run.
#
# Each benchmark runs whole processes on generated inputs: `movra` and, where
# it can do the same work, gpsbabel (the reference GPS converter), in turns in
# the same run, each under bench/measure_child for its wall time and peak
# memory (ru_maxrss). It prints one result line:
#
#   row=NAME movra_s=S movra_peak_mib=M [gpsbabel_s=S gpsbabel_peak_mib=M ratio=R] outputs=ok
#
# with the median of the repetitions (the ratio is the median of the ratios of
# each turn: gpsbabel's time / movra's), and fails when an output of `movra`
# differs from the checksum kept in bench/expected-outputs.sha256: a faster
# program must write exactly the same bytes.
#
# Environment:
#   MOVRA_BENCH_QUICK=1     small inputs, one turn: proves the benchmark works
#   MOVRA_BENCH_REPEAT=N    turns per benchmark (full run; default 5)
#   MOVRA_BUILD_DIR         the build folder (default build-ci)
#   MOVRA_BENCH_DATA        where generated inputs are kept between runs
#                           (default <build folder>/bench-data)
#   MOVRA_BENCH_RECORD=1    write the checksums of this run's outputs into
#                           bench/expected-outputs.sha256 instead of checking

set -euo pipefail

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${MOVRA_BUILD_DIR:-$bench_root/build-ci}
case $bench_build in /*) ;; *) bench_build=$bench_root/$bench_build ;; esac
bench_movra=$bench_build/cli/movra
bench_measure=$bench_build/bench/measure_child
bench_make_inputs=$bench_build/bench/make_bench_inputs
bench_expected=$bench_root/bench/expected-outputs.sha256

if [ "${MOVRA_BENCH_QUICK:-0}" = 1 ]; then
  bench_size=quick
  bench_image_bytes=262144  # four sectors
  bench_gpx_points=20000
  bench_repeat=1
else
  bench_size=full
  bench_image_bytes=8388608  # 8 MiB: about 260,000 fixes
  bench_gpx_points=1000000   # about 98 MB
  bench_repeat=${MOVRA_BENCH_REPEAT:-5}
fi
bench_data=${MOVRA_BENCH_DATA:-$bench_build/bench-data}/$bench_size

for tool in "$bench_movra" "$bench_measure" "$bench_make_inputs"; do
  if [ ! -x "$tool" ]; then
    echo "$(basename "$0"): $tool is missing; build first (cmake --build --preset ci)" >&2
    exit 1
  fi
done
if ! command -v gpsbabel >/dev/null; then
  echo "$(basename "$0"): gpsbabel is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT
# The same settings every run: the local columns of the CSV are Korean time
# whatever the zone, but track names are local time; no settings file (so the
# .dat head is the program's defaults) and no address lookups.
export TZ=Asia/Seoul
export MOVRA_CONFIG_DIR=$bench_work/config XDG_CONFIG_HOME=$bench_work/xdg
mkdir -p "$MOVRA_CONFIG_DIR" "$XDG_CONFIG_HOME" "$bench_data"

# The log memory image of the size in use ("ZI-770" layout): its path.
bench_image() {
  local path=$bench_data/zi770-$bench_image_bytes.bin
  if [ ! -s "$path" ]; then
    "$bench_make_inputs" image --bytes "$bench_image_bytes" --model ZI-770 "$path.part"
    mv "$path.part" "$path"
  fi
  echo "$path"
}

# The GPX file of the size in use: its path.
bench_gpx() {
  local path=$bench_data/track-$bench_gpx_points.gpx
  if [ ! -s "$path" ]; then
    "$bench_make_inputs" gpx --points "$bench_gpx_points" "$path.part"
    mv "$path.part" "$path"
  fi
  echo "$path"
}

# That GPX file as a .dat file, written by `movra` (its checksum is one of the
# expected outputs, so it is the same file every run).
bench_dat() {
  local gpx path
  gpx=$(bench_gpx)
  path=$bench_data/track-$bench_gpx_points.dat
  if [ ! -s "$path" ]; then
    "$bench_movra" convert "$gpx" --no-geocode --dat "$path.part.dat" >/dev/null 2>&1
    bench_check_output gpx.dat "$path.part.dat"
    mv "$path.part.dat" "$path"
  fi
  echo "$path"
}

# bench_check_output NAME FILE: FILE must have the checksum kept for NAME at
# this size (or, with MOVRA_BENCH_RECORD=1, becomes it).
bench_check_output() {
  local key="$bench_size/$1" sum expected
  sum=$(sha256sum "$2" | cut -d' ' -f1)
  if [ "${MOVRA_BENCH_RECORD:-0}" = 1 ]; then
    touch "$bench_expected"
    grep -v "  $key\$" "$bench_expected" >"$bench_work/expected" || true
    echo "$sum  $key" >>"$bench_work/expected"
    LC_ALL=C sort -k2 "$bench_work/expected" >"$bench_expected"
    return 0
  fi
  expected=$(grep "  $key\$" "$bench_expected" 2>/dev/null | cut -d' ' -f1 || true)
  if [ -z "$expected" ]; then
    echo "$(basename "$0"): no checksum kept for $key in $bench_expected" >&2
    exit 1
  fi
  if [ "$sum" != "$expected" ]; then
    echo "$(basename "$0"): $key differs from the output kept: sha256 $sum, expected $expected" >&2
    exit 1
  fi
}

# bench_measure LOG COMMAND...: runs the command (its output thrown away) and
# leaves "seconds peak_kib" in LOG. A command that fails stops the benchmark.
bench_measure() {
  local log=$1
  shift
  if ! "$bench_measure" "$@" >/dev/null 2>"$log.err"; then
    echo "$(basename "$0"): failed: $*" >&2
    tail -n 5 "$log.err" >&2
    exit 1
  fi
  tail -n 1 "$log.err" | sed -E 's/seconds=([0-9.]+) peak_kib=([0-9]+).*/\1 \2/' >"$log"
}

bench_median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_row NAME MOVRA_COMMAND [GPSBABEL_COMMAND]: the turns, the check of
# the outputs named in `bench_outputs` (pairs of a name and a file, written by
# the last turn of `movra`), then the result line. Each command is one string,
# split into words on spaces.
bench_outputs=()
bench_row() {
  local name=$1 movra_command=$2 gpsbabel_command=${3:-}
  local i
  : >"$bench_work/movra.times"
  : >"$bench_work/gpsbabel.times"
  : >"$bench_work/ratios"
  for ((i = 0; i < bench_repeat; i++)); do
    # shellcheck disable=SC2086
    bench_measure "$bench_work/m" $movra_command
    cat "$bench_work/m" >>"$bench_work/movra.times"
    if [ -n "$gpsbabel_command" ]; then
      # shellcheck disable=SC2086
      bench_measure "$bench_work/g" $gpsbabel_command
      cat "$bench_work/g" >>"$bench_work/gpsbabel.times"
      paste -d' ' "$bench_work/g" "$bench_work/m" | awk '{ printf "%.6f\n", $1 / $3 }' >>"$bench_work/ratios"
    fi
  done
  for ((i = 0; i + 1 < ${#bench_outputs[@]}; i += 2)); do
    bench_check_output "${bench_outputs[i]}" "${bench_outputs[i + 1]}"
  done
  local line
  line="row=$name movra_s=$(cut -d' ' -f1 "$bench_work/movra.times" | bench_median)"
  line+=" movra_peak_mib=$(cut -d' ' -f2 "$bench_work/movra.times" | bench_median | awk '{ printf "%.0f", $1 / 1024 }')"
  if [ -n "$gpsbabel_command" ]; then
    line+=" gpsbabel_s=$(cut -d' ' -f1 "$bench_work/gpsbabel.times" | bench_median)"
    line+=" gpsbabel_peak_mib=$(cut -d' ' -f2 "$bench_work/gpsbabel.times" | bench_median | awk '{ printf "%.0f", $1 / 1024 }')"
    line+=" ratio=$(bench_median <"$bench_work/ratios" | awk '{ printf "%.2f", $1 }')"
  fi
  echo "$line turns=$bench_repeat size=$bench_size outputs=ok"
}
