#!/usr/bin/env bash
# The same image decoded and turned into tracks, nothing written: what the
# whole run costs before any output. gpsbabel has no such mode.
. "$(dirname "$0")/conversion-lib.sh"
image=$(bench_image)
bench_row image-decode "$bench_movra decode $image --model ZI-770 --no-geocode"
