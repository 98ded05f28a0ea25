#!/usr/bin/env bash
# Installs what is missing, builds MovraViewer and starts its main job.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
echo "MovraViewer is built in build/. The program has no main job yet."
