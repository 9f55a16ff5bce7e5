#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine on an X server of its own, then stops both.
#
#   run_under_wine.sh PREFIX --prepare          creates (or updates) the Wine prefix
#   run_under_wine.sh PREFIX PROGRAM [ARGS...]  runs PROGRAM with the prefix
#
# Exits 77 (CTest's "skipped") when PROGRAM has not been built. FM2_WINE_TIMEOUT bounds the
# run in seconds (default 600).
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX --prepare | PREFIX PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1
program=$2
shift 2

wine=$(command -v wine64 || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver ] && wineserver=/usr/lib/wine/wineserver
if [ -z "$wine" ] || [ -z "$wineserver" ] || ! command -v Xvfb >/dev/null; then
  echo "skipped: wine64 and Xvfb are needed (scripts/setup.sh installs them)"
  exit 77
fi
if [ "$program" != --prepare ] && [ ! -f "$program" ]; then
  echo "skipped: $program has not been built; build the win64 preset first" \
       "(cmake --preset win64 && cmake --build --preset win64, or scripts/build.sh)"
  exit 77
fi

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Japanese settings: the ANSI code page is then 932, as on the users' machines.
japanese=(env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8)
timeout_seconds=${FM2_WINE_TIMEOUT:-600}

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and reports its number.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb reported no display" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# A server left by an earlier run that was stopped half-way would keep the old display.
"$wineserver" -k >/dev/null 2>&1 || true

if [ "$program" = --prepare ]; then
  timeout --kill-after=10 "$timeout_seconds" "${japanese[@]}" "$wine" wineboot --init
  status=$?
  # Without a window manager, a managed window that closes makes Wine wait two seconds for it.
  if [ $status -eq 0 ]; then
    timeout 120 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
    status=$?
  fi
  timeout 120 "$wineserver" -w
  exit $status
fi

timeout --kill-after=10 "$timeout_seconds" "${japanese[@]}" "$wine" "$program" "$@"
exit $?
