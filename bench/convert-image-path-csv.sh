#!/usr/bin/env bash
# A full 8 MiB "ZI-770" log memory (about 260,000 fixes) to the path CSV
# ("경로추출"), against gpsbabel reading the same image as a standard MediaTek
# binary log (mtk-bin: 8-byte coordinates, '*' before each checksum, as the
# ZI-770 writes them) and writing its universal CSV (one row per fix).
. "$(dirname "$0")/conversion-lib.sh"
image=$(bench_image)
out=$bench_work/image-path.csv
bench_outputs=(image-path.csv "$out")
bench_row image-path-csv \
  "$bench_movra decode $image --model ZI-770 --no-geocode --path-csv $out" \
  "gpsbabel -t -i mtk-bin -f $image -o unicsv -F $bench_work/gpsbabel.csv"
