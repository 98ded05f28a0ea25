#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the whole program (warnings as errors, in build-ci/) and its test suite;
#   2. the plain C++ core again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the libFuzzer targets for a short while each;
#   4. the benchmarks, briefly, to prove they run;
#   5. the Debian package, built and checked with dpkg-deb and lintian.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen

# Number texts must not follow the desktop's locale; the tests that prove it need
# a locale with a decimal comma, built here so no system locale has to be set up.
# With it built, a test that cannot find it fails; without it, those cases are
# skipped, and this script says so at the start and at the end.
mkdir -p build-locales
if [ ! -d build-locales/de_DE.UTF-8 ]; then
  localedef -i de_DE -f UTF-8 build-locales/de_DE.UTF-8 >build-locales/localedef.log 2>&1 || true
fi
export LOCPATH=$PWD/build-locales
locale_warning=
if [ -d build-locales/de_DE.UTF-8 ]; then
  export MOVRA_REQUIRE_DECIMAL_COMMA=1
else
  unset MOVRA_REQUIRE_DECIMAL_COMMA
  locale_warning="WARNING: the de_DE.UTF-8 locale could not be built (localedef, see
build-locales/localedef.log): the tests that prove number texts ignore a
decimal-comma locale are SKIPPED in this run. Install the Debian package
'locales' (scripts/install-deps.sh) to run them."
  printf '\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n%s\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n' \
    "$locale_warning" >&2
fi
jobs=$(nproc)

echo "== build (ci preset)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
echo "== tests"
ctest --preset ci -j"$jobs"

echo "== Debian package"
scripts/check-package.sh build-ci

echo "== core under ASan/UBSan"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

if [ -x scripts/run-fuzzers.sh ]; then
  echo "== fuzzers"
  scripts/run-fuzzers.sh
fi

if [ -x scripts/run-benchmarks.sh ]; then
  echo "== benchmarks (short run)"
  scripts/run-benchmarks.sh --quick
fi
echo "== all tests passed"
if [ -n "$locale_warning" ]; then
  printf '\n!!! %s\n' "$locale_warning" >&2
fi
