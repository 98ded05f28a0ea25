#!/usr/bin/env bash
# Installs every Debian package MovraViewer needs to build, test and run.
# Idempotent: packages already present are left alone, and apt is not touched
# at all when nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # tests and benchmarks (locales: the sources test.sh builds a decimal-comma locale from)
  googletest libgtest-dev libgmock-dev libbenchmark-dev python3 locales
  # the benchmarks' reference converter, and GNU time for peak memory by hand
  gpsbabel time
  # Qt 6: widgets, serial ports, web engine for the map and report, loopback HTTP server
  qt6-base-dev qt6-serialport-dev qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev
  libqt6webenginecore6-bin libgl-dev
  # Qt's own Korean texts for its dialogs (open, save, print)
  qt6-translations-l10n
  # Qt Charts: only the profile benchmark draws with it, to compare
  qt6-charts-dev
  # file formats and the geocoding client
  libpugixml-dev nlohmann-json3-dev libcurl4-openssl-dev ca-certificates
  # the business-vehicle log workbook, and reading it back in its tests
  libxlsxwriter-dev python3-openpyxl
  # the trip library (SQLite's C API), and its shell, with which users and the
  # tests open the library file
  libsqlite3-dev sqlite3
  # map page library, Korean font for the report, headless display and PDF checks
  libjs-leaflet fonts-nanum xvfb xauth poppler-utils
  # the Debian package: dependencies (dpkg-shlibdeps), checks of the package,
  # its menu entry and its file types
  dpkg-dev lintian desktop-file-utils shared-mime-info
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
