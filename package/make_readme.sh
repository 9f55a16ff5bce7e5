#!/usr/bin/env bash
# Writes the users' readme: Shift_JIS (code page 932) with CR LF line ends.
# Usage: make_readme.sh SOURCE(UTF-8) TARGET
set -euo pipefail
tr -d '\r' < "$1" | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' > "$2.tmp"
mv "$2.tmp" "$2"
