#!/usr/bin/env bash
# Installs what is missing, builds MovraViewer and starts its main job.
#
#   ./run.sh          build, then the main job: the MovraViewer window with a
#                     demo logger attached when a display is available
#                     ($DISPLAY or $WAYLAND_DISPLAY), else the headless demo
#   ./run.sh --demo   build, then the headless demo whatever the display
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"

build=build
out=demo-output

# The headless demo: a logger emulator plays a "ZIV3000Erev" holding a day of
# drives around Seoul on a pseudo-terminal, `movra read` finds it on that port,
# downloads and converts the log, and writes the tracks to demo-output/ as the
# program's .dat file, both CSV files and GPX. The tracks are then listed.
demo_work=
emulator_pid=
demo_cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  if [ -n "$demo_work" ]; then rm -rf "$demo_work"; fi
}

# Starts the emulated logger with a demo drive on a pseudo-terminal, linked as
# $demo_work/logger; it is stopped when the script ends.
start_demo_logger() {
  demo_work=$(mktemp -d)
  trap demo_cleanup EXIT
  "$build/cli/movra" emulate --model ZIV3000Erev --demo --link "$demo_work/logger" \
    >"$demo_work/emulator.out" 2>"$demo_work/emulator.err" &
  emulator_pid=$!
  for _ in $(seq 100); do
    [ -e "$demo_work/logger" ] && break
    sleep 0.05
  done
  if [ ! -e "$demo_work/logger" ]; then
    echo "run.sh: the logger emulator did not start:" >&2
    cat "$demo_work/emulator.err" >&2
    return 1
  fi
}

run_demo() {
  local movra=$build/cli/movra
  start_demo_logger || return 1
  local work=$demo_work

  # Addresses are looked up only when a geocoding service is set up in the
  # settings file (GEOCODE_URL); the demo makes no other network request.
  local settings=${MOVRA_CONFIG_DIR:-$build/cli}/Setting.ini
  local geocode=(--no-geocode)
  if [ -f "$settings" ] && grep -qi '^[[:space:]]*GEOCODE_URL[[:space:]]*=' "$settings"; then
    geocode=()
  fi

  mkdir -p "$out"
  echo "== reading the emulated logger on $(head -n1 "$work/emulator.out") with movra"
  # --port: the emulator's port only; the computer's own serial ports are left alone.
  TZ=${TZ:-Asia/Seoul} MOVRA_DRIVE_ROOTS= "$movra" read --port "$work/logger" "${geocode[@]}" \
    --dat "$out/tracks.dat" --list-csv "$out/track-list.csv" --path-csv "$out/track-path.csv" \
    --gpx "$out/tracks.gpx" --json >"$out/tracks.jsonl"

  echo
  echo "== tracks (also in $out/: tracks.dat, track-list.csv, track-path.csv, tracks.gpx, tracks.jsonl)"
  python3 - "$out/tracks.jsonl" <<'EOF'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
head = ("#", "name", "start", "end", "duration", "distance", "points", "from", "to")
table = [head] + [(str(t["index"]), t["name"], t["startTime"], t["endTime"], t["duration"],
                   t["distance"], str(len(t["points"])), t["startAddress"] or "-",
                   t["endAddress"] or "-") for t in rows]
def width(text):  # Hangul takes two columns on a terminal
    return sum(2 if "\uac00" <= c <= "\ud7a3" or "\u3130" <= c <= "\u318f" else 1 for c in text)
widths = [max(width(row[i]) for row in table) for i in range(len(head))]
for row in table:
    print("  ".join(cell + " " * (widths[i] - width(cell)) for i, cell in enumerate(row)).rstrip())
EOF
}

# The program itself: the same emulated logger on a pseudo-terminal, added to
# the ports the program's device search tries (MOVRA_EXTRA_PORTS), and the
# MovraViewer window; "로그읽기" (the first toolbar button) finds the logger,
# lists its drives, and draws the ones chosen on the map and in the panel.
run_gui() {
  local viewer=$build/gui/MovraViewer
  start_demo_logger || return 1
  local work=$demo_work

  echo "== MovraViewer with a demo logger on $(head -n1 "$work/emulator.out") ($work/logger)"
  echo "   파일 > 로그읽기 (or the first toolbar button) reads it; with a fixed port set in"
  echo "   설정 the search tries only that port."
  MOVRA_EXTRA_PORTS="$work/logger${MOVRA_EXTRA_PORTS:+:$MOVRA_EXTRA_PORTS}" TZ=${TZ:-Asia/Seoul} \
    "$viewer" "${viewer_args[@]}"
}

# The main job: the window when there is a display, else (or with --demo) the
# headless demo. Other arguments go to the program (e.g. --no-splash).
want_demo=0
viewer_args=()
for arg in "$@"; do
  if [ "$arg" = "--demo" ]; then want_demo=1; else viewer_args+=("$arg"); fi
done
if [ $want_demo = 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  run_gui
else
  run_demo
fi
