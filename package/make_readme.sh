#!/usr/bin/env bash
# Writes a users' readme with CR LF line ends: Shift_JIS (code page 932) for AviUtl 1.x, or
# UTF-8 with --utf8 (AviUtl ExEdit2).
# Usage: make_readme.sh [--utf8] SOURCE(UTF-8) TARGET
set -euo pipefail
encoding=CP932
if [ "$1" = "--utf8" ]; then
  encoding=UTF-8
  shift
fi
tr -d '\r' < "$1" | iconv -f UTF-8 -t "$encoding" | sed 's/$/\r/' > "$2.tmp"
mv "$2.tmp" "$2"
