#!/usr/bin/env bash
# That GPX file to a .dat file. gpsbabel does not write .dat files.
. "$(dirname "$0")/conversion-lib.sh"
gpx=$(bench_gpx)
out=$bench_work/gpx.dat
bench_outputs=(gpx.dat "$out")
bench_row gpx-dat "$bench_movra convert $gpx --no-geocode --dat $out"
