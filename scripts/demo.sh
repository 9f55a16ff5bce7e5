#!/usr/bin/env bash
# Sets up a fresh machine, builds every preset and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
echo "Built: build/win32/FenuMipo2.auf (the AviUtl plug-in), build/linux/FenuMipo2.so"
