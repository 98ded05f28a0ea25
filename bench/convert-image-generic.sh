#!/usr/bin/env bash
# The same 8 MiB image read as a generic MediaTek log (`--model MTK`: the
# record layout taken from the format registers in the memory, not from the
# model): to the path CSV against gpsbabel, whose output must be the same bytes
# as the ZI-770 layout gives; and decoded without output against the fixed
# ZI-770 layout (the "gpsbabel" column of that row is `movra --model ZI-770`,
# the ratio the fixed layout's time / the generic one's).
. "$(dirname "$0")/conversion-lib.sh"
image=$(bench_image)
out=$bench_work/image-generic-path.csv
bench_outputs=(image-path.csv "$out")
bench_row image-generic-path-csv \
  "$bench_movra decode $image --model MTK --no-geocode --path-csv $out" \
  "gpsbabel -t -i mtk-bin -f $image -o unicsv -F $bench_work/gpsbabel.csv"
bench_outputs=()
bench_row image-generic-decode \
  "$bench_movra decode $image --model MTK --no-geocode" \
  "$bench_movra decode $image --model ZI-770 --no-geocode"
