#!/usr/bin/env bash
# Sets up a fresh machine, builds every preset and runs the whole test suite: the native
# build (with the Windows DLL under Wine), then again under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset linux
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan
ctest --preset linux-asan
