#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then the installed programs at
# work from there: both name their version, `movra convert` turns a GPX file
# into a .dat file, and the installed window (offscreen) opens that file given
# on its command line, with its map page served from its own resources.
#
#   installed-programs.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

work=$(mktemp -d)
viewer_pid=
cleanup() {
  if [ -n "$viewer_pid" ]; then
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installed-programs: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"

for file in bin/MovraViewer bin/movra \
  share/applications/movraviewer.desktop share/mime/packages/movraviewer.xml \
  share/icons/hicolor/16x16/apps/movraviewer.png share/icons/hicolor/32x32/apps/movraviewer.png \
  share/icons/hicolor/48x48/apps/movraviewer.png share/icons/hicolor/256x256/apps/movraviewer.png \
  share/man/man1/MovraViewer.1.gz share/man/man1/movra.1.gz \
  share/doc/movraviewer/copyright share/doc/movraviewer/changelog.gz; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/movraviewer.desktop" || fail "the desktop entry is not valid"
fi
# Nothing ties the installed programs to the build tree.
for program in MovraViewer movra; do
  if readelf -d "$prefix/bin/$program" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then
    fail "$program looks for libraries in the build tree"
  fi
done

[ "$("$prefix/bin/movra" --version)" = "movra (MovraViewer) $version" ] || fail "movra --version"
[ "$("$prefix/bin/MovraViewer" --version)" = "MovraViewer $version" ] || fail "MovraViewer --version"

# A user's folders: settings without a tile server or an address service
# (nothing leaves the computer), a working folder of their own.
mkdir -p "$work/config" "$work/run"
export MOVRA_CONFIG_DIR=$work/config XDG_CONFIG_HOME=$work/xdg XDG_CACHE_HOME=$work/cache
export TZ=Asia/Seoul MOVRA_SYSTEM_PORTS=0 MOVRA_DRIVE_ROOTS=
printf '[]\r\nMAP_TILE_URL=\r\nGEOCODE_URL=http://127.0.0.1:1\r\n' >"$MOVRA_CONFIG_DIR/Setting.ini"
cd "$work/run"
cat >trip.gpx <<'GPX'
<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="37.5" lon="127.0"><time>2024-05-13T00:00:00Z</time></trkpt>
<trkpt lat="37.51" lon="127.02"><time>2024-05-13T00:10:00Z</time></trkpt>
<trkpt lat="37.52" lon="127.03"><time>2024-05-13T00:20:00Z</time></trkpt>
</trkseg></trk></gpx>
GPX
"$prefix/bin/movra" convert trip.gpx --no-geocode --dat trip.dat --json >tracks.jsonl ||
  fail "the installed movra convert failed"
[ -s trip.dat ] || fail "movra convert wrote no trip.dat"
[ "$(wc -l <tracks.jsonl)" -eq 1 ] || fail "movra convert: $(cat tracks.jsonl)"

# The installed window with the file on its command line.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox --disable-background-networking" \
  MOVRA_TRACE=1 "$prefix/bin/MovraViewer" --no-splash trip.dat >viewer.out 2>viewer.err &
viewer_pid=$!
opened="$work/run/trip.dat: 1 tracks shown"
for _ in $(seq 600); do
  if grep -qF "$opened" viewer.err && grep -q 'movraviewer_map.htm loaded' viewer.err; then
    break
  fi
  kill -0 "$viewer_pid" 2>/dev/null || fail "the installed MovraViewer ended early: $(tail -20 viewer.err)"
  sleep 0.1
done
grep -qF "$opened" viewer.err || fail "the installed MovraViewer did not open trip.dat: $(tail -20 viewer.err)"
grep -q 'movraviewer_map.htm loaded' viewer.err ||
  fail "the installed MovraViewer has no map page: $(grep 'map' viewer.err | tail -5)"
echo "installed-programs: the installed MovraViewer $version and movra work from $prefix"
