#!/usr/bin/env bash
# The .dat file of that GPX file (1,000,000 points, as today's `movra` writes
# it) to the path CSV. gpsbabel does not read .dat files.
. "$(dirname "$0")/conversion-lib.sh"
dat=$(bench_dat)
out=$bench_work/dat-path.csv
bench_outputs=(dat-path.csv "$out")
bench_row dat-path-csv "$bench_movra convert $dat --no-geocode --path-csv $out"
