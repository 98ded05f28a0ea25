#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it: a well-formed
# package with its dependencies computed by dpkg-shlibdeps and every file in
# place, and no error from lintian.
#
#   scripts/check-package.sh [BUILD_DIR]     (default: build-ci, the ci preset's folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-ci}

rm -f "$build"/movraviewer_*.deb "$build"/movraviewer_*.deb.sha256
(cd "$build" && cpack -G DEB >"$PWD/cpack.log" 2>&1) || {
  cat "$build/cpack.log" >&2
  exit 1
}
deb=$(ls "$build"/movraviewer_*.deb)
echo "package: $deb"

fail() {
  echo "check-package: $*" >&2
  exit 1
}
dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read the package"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6widgets6 libqt6webenginecore6 libqt6webenginecore6-bin libcurl4; do
  [[ ",$depends," == *", $library "* || ",$depends," == *",$library "* ]] ||
    fail "the dependencies lack $library"
done
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/MovraViewer ./usr/bin/movra ./usr/share/applications/movraviewer.desktop \
  ./usr/share/mime/packages/movraviewer.xml ./usr/share/icons/hicolor/256x256/apps/movraviewer.png \
  ./usr/share/doc/movraviewer/copyright ./usr/share/man/man1/movra.1.gz; do
  grep -qE " $file\$" <<<"$contents" || fail "$file is not in the package"
done

if command -v lintian >/dev/null 2>&1; then
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  grep -v 'running with root privileges' <<<"$report" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors"
  echo "lintian: no errors"
else
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!" >&2
  echo "!!  lintian is missing: the Debian package was NOT checked by lintian      !!" >&2
  echo "!!  (scripts/install-deps.sh installs it)                                  !!" >&2
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!" >&2
fi
