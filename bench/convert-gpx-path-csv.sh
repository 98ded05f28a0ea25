#!/usr/bin/env bash
# A GPX file of one track of 1,000,000 points (about 98 MB; ele and time each)
# to the path CSV, against gpsbabel reading the same file's track (-t -i gpx)
# and writing its universal CSV (one row per point).
. "$(dirname "$0")/conversion-lib.sh"
gpx=$(bench_gpx)
out=$bench_work/gpx-path.csv
bench_outputs=(gpx-path.csv "$out")
bench_row gpx-path-csv \
  "$bench_movra convert $gpx --no-geocode --path-csv $out" \
  "gpsbabel -t -i gpx -f $gpx -o unicsv -F $bench_work/gpsbabel.csv"
