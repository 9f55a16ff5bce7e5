#!/usr/bin/env bash
# Configures and builds every preset: the native build, the 32-bit product and the 64-bit DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in linux win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
