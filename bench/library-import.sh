#!/usr/bin/env bash
# The trip library's import: a full 16 MiB "ZI-770" memory image (about
# 520,000 fixes) decoded and stored in a new library (`movra library import`),
# against decoding the same image to a .dat file (`movra decode --dat`), in
# turns in the same run. Goal: the import takes at most twice as long. Also
# the size of the library file against that .dat file (goal: at most 1.5×),
# although the library keeps each point's time, speed and height too. Each
# turn imports into a copy of an empty library made before (the file exists
# from the program's first use on, with the settings' vehicle in it).
#
# Prints: row=library-import dat_s=S import_s=S ratio=R import_peak_mib=M
#         dat_mib=M library_mib=M size_ratio=R
# The .dat and the library's trips (as JSON lines, without the time of the
# import) must match their kept checksums.
. "$(dirname "$0")/conversion-lib.sh"
if [ "${MOVRA_BENCH_QUICK:-0}" = 1 ]; then
  bytes=262144
else
  bytes=16777216
fi
image=$bench_data/zi770-$bytes.bin
if [ ! -s "$image" ]; then
  "$bench_make_inputs" image --bytes "$bytes" --model ZI-770 "$image.part"
  mv "$image.part" "$image"
fi
w=$bench_work
export MOVRA_LIBRARY=$w/library.sqlite
MOVRA_LIBRARY=$w/empty.sqlite "$bench_movra" library vehicle >/dev/null 2>&1
: >"$w/dat.times"
: >"$w/import.times"
: >"$w/ratios"
for ((i = 0; i < bench_repeat; i++)); do
  bench_measure "$w/d" "$bench_movra" decode "$image" --model ZI-770 --no-geocode --dat "$w/image.dat"
  rm -f "$MOVRA_LIBRARY" "$MOVRA_LIBRARY-wal" "$MOVRA_LIBRARY-shm"
  cp "$w/empty.sqlite" "$MOVRA_LIBRARY"
  bench_measure "$w/l" "$bench_movra" library import --model ZI-770 --no-geocode "$image"
  cat "$w/d" >>"$w/dat.times"
  cat "$w/l" >>"$w/import.times"
  paste -d' ' "$w/l" "$w/d" | awk '{ printf "%.6f\n", $1 / $3 }' >>"$w/ratios"
done
"$bench_movra" library trips --json | sed -E 's/,"importedAt":"[^"]*"//' >"$w/library-trips.json"
bench_check_output "zi770-$bytes.dat" "$w/image.dat"
bench_check_output "zi770-$bytes-library-trips.json" "$w/library-trips.json"
dat_bytes=$(stat -c %s "$w/image.dat")
library_bytes=$(stat -c %s "$MOVRA_LIBRARY")
echo "row=library-import dat_s=$(cut -d' ' -f1 "$w/dat.times" | bench_median)" \
  "import_s=$(cut -d' ' -f1 "$w/import.times" | bench_median)" \
  "ratio=$(bench_median <"$w/ratios" | awk '{ printf "%.2f", $1 }')" \
  "import_peak_mib=$(cut -d' ' -f2 "$w/import.times" | bench_median | awk '{ printf "%.0f", $1 / 1024 }')" \
  "dat_mib=$(awk -v b="$dat_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" \
  "library_mib=$(awk -v b="$library_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" \
  "size_ratio=$(awk -v l="$library_bytes" -v d="$dat_bytes" 'BEGIN { printf "%.2f", l / d }')" \
  "turns=$bench_repeat size=$bench_size outputs=ok"
