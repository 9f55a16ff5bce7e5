#!/usr/bin/env bash
# Shows that the edge operators of the 32-bit product compute their doubles in SSE2 registers:
# their machine code holds no x87 instruction (every x87 mnemonic begins with "f").
#
#   check_no_x87.sh DLL OBJDUMP
set -euo pipefail
dll=$1
objdump=$2
if [ ! -f "$dll" ]; then
  echo "skipped: $dll has not been built; build the win32 preset first"
  exit 77
fi

listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
"$objdump" -d --no-show-raw-insn "$dll" > "$listing"

# Functions of the edge map, with whatever helpers the compiler kept out of line.
pattern='edge_sobel|edge_compass|edge_forward_diff|build_edge_map|sobel_value|compass_value|forward_diff_value|run_operator'
found=$(grep -cE "^[0-9a-f]+ <[^>]*(${pattern})[^>]*>:" "$listing" || true)
for name in edge_sobel edge_compass edge_forward_diff build_edge_map; do
  if ! grep -qE "^[0-9a-f]+ <[^>]*${name}[^>]*>:" "$listing"; then
    echo "FAIL: no function $name in the disassembly of $dll (are its symbols stripped?)"
    exit 1
  fi
done

x87=$(awk -v pattern="$pattern" '
  /^[0-9a-f]+ </ { inside = ($0 ~ pattern); name = $2; next }
  inside && NF >= 2 {
    split($0, column, "\t")
    mnemonic = column[2]
    sub(/^[ \t]+/, "", mnemonic)
    if (mnemonic ~ /^f/) print name ": " $0
  }' "$listing")

if [ -n "$x87" ]; then
  echo "FAIL: x87 instructions in the edge operators of $dll:"
  echo "$x87"
  exit 1
fi
echo "ok: $found edge functions, no x87 instruction"
