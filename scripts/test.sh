#!/usr/bin/env bash
# Sets up a fresh machine, builds every preset and runs the whole test suite: the native
# build (with the Windows DLL under Wine), then as 32-bit x86 code under qemu-i386, then
# again under the sanitizers, then the fuzz targets (a replay of their corpora and
# regressions, and a minute of fuzzing each).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset linux
cmake --preset linux-i386 >/dev/null
cmake --build --preset linux-i386
ctest --preset linux-i386
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan
ctest --preset linux-asan
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
ctest --preset linux-fuzz
