#!/usr/bin/env bash
# Not timed: the other outputs of the benchmark inputs against their kept
# checksums, so that work on one writer or reader cannot change another
# format's bytes unnoticed. From the image: .dat, file list CSV, GPX and the
# JSON lines; from the GPX file: the file list CSV and the GPX export; from
# the .dat file: the JSON lines. Track colours are drawn at random when a
# track is made, so they are left out of the JSON compared; so is how each
# track moved (appended after its points), which the kept checksums predate:
# every field before it must stay byte for byte.
. "$(dirname "$0")/conversion-lib.sh"
image=$(bench_image)
gpx=$(bench_gpx)
dat=$(bench_dat)
w=$bench_work
run() {
  if ! "$@" >"$w/stdout" 2>"$w/stderr"; then
    echo "check-outputs.sh: failed: $*" >&2
    tail -n 5 "$w/stderr" >&2
    exit 1
  fi
}
without_colours() {
  sed -E -e 's/"color":"#[0-9A-F]{6}",//g' -e 's/,"movingSeconds":.*$/}/' "$1" >"$2"
}

run "$bench_movra" decode "$image" --model ZI-770 --no-geocode --dat "$w/image.dat" \
  --list-csv "$w/image-list.csv" --gpx "$w/image.gpx" --json
without_colours "$w/stdout" "$w/image.json"
run "$bench_movra" convert "$gpx" --no-geocode --list-csv "$w/gpx-list.csv" --gpx "$w/gpx.gpx"
run "$bench_movra" convert "$dat" --no-geocode --json
without_colours "$w/stdout" "$w/dat.json"
for name in image.dat image-list.csv image.gpx image.json gpx-list.csv gpx.gpx dat.json; do
  bench_check_output "$name" "$w/$name"
done
echo "row=other-outputs size=$bench_size outputs=ok"
