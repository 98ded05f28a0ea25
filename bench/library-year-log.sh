#!/usr/bin/env bash
# The log of a year from the trip library: a year of driving (1,000,000 fixes
# in 3,000 trips over 2024) kept as one .dat file and imported into a library;
# then the business-vehicle log of 2024 as a workbook, from the library
# (`movra library vehicle-log --year 2024`) against from the .dat file
# (`movra convert --vehicle-log`), in turns in the same run. Goal: at most
# 1.5 times as long. Also the library file against the .dat file (goal: at
# most 1.5 times its size; the .dat keeps no point times, speeds or heights,
# so the library holds those as zeros here).
#
# Prints: row=library-year-log convert_s=S library_s=S ratio=R import_s=S
#         dat_mib=M library_mib=M size_ratio=R trips=T points=N
# The workbooks hold the time they were made, so they are not compared with
# kept checksums; the .dat is.
. "$(dirname "$0")/conversion-lib.sh"
if [ "${MOVRA_BENCH_QUICK:-0}" = 1 ]; then
  points=20000
  trips=60
else
  points=1000000
  trips=3000
fi
dat=$bench_data/year-$points-$trips.dat
if [ ! -s "$dat" ]; then
  "$bench_make_inputs" year-dat --points "$points" --trips "$trips" "$dat.part"
  mv "$dat.part" "$dat"
fi
w=$bench_work
export MOVRA_LIBRARY=$w/year.sqlite
bench_measure "$w/i" "$bench_movra" library import --no-geocode "$dat"
: >"$w/convert.times"
: >"$w/library.times"
: >"$w/ratios"
for ((i = 0; i < bench_repeat; i++)); do
  bench_measure "$w/c" "$bench_movra" convert "$dat" --no-geocode --vehicle-log "$w/convert.xlsx"
  bench_measure "$w/l" "$bench_movra" library vehicle-log --year 2024 "$w/library.xlsx"
  cat "$w/c" >>"$w/convert.times"
  cat "$w/l" >>"$w/library.times"
  paste -d' ' "$w/l" "$w/c" | awk '{ printf "%.6f\n", $1 / $3 }' >>"$w/ratios"
done
bench_check_output "year-$points-$trips.dat" "$dat"
stored=$("$bench_movra" library trips --json | wc -l)
if [ "$stored" != "$trips" ]; then
  echo "library-year-log.sh: the library holds $stored trips, not $trips" >&2
  exit 1
fi
dat_bytes=$(stat -c %s "$dat")
library_bytes=$(stat -c %s "$MOVRA_LIBRARY")
echo "row=library-year-log convert_s=$(cut -d' ' -f1 "$w/convert.times" | bench_median)" \
  "library_s=$(cut -d' ' -f1 "$w/library.times" | bench_median)" \
  "ratio=$(bench_median <"$w/ratios" | awk '{ printf "%.2f", $1 }')" \
  "import_s=$(cut -d' ' -f1 "$w/i")" \
  "dat_mib=$(awk -v b="$dat_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" \
  "library_mib=$(awk -v b="$library_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" \
  "size_ratio=$(awk -v l="$library_bytes" -v d="$dat_bytes" 'BEGIN { printf "%.2f", l / d }')" \
  "trips=$trips points=$points turns=$bench_repeat size=$bench_size outputs=ok"
