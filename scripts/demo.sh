#!/usr/bin/env bash
# Sets up a fresh machine, builds every preset and runs the main job: the fenumipo2 demo,
# which renders a built-in clip through the plug-in and says where the results are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
echo "Built: build/win32/FenuMipo2.auf (the AviUtl plug-in), build/linux/FenuMipo2.so"
build/linux/tools/fenumipo2/fenumipo2 demo -o "$PWD/out/fenumipo2-demo"
