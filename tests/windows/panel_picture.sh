#!/usr/bin/env bash
# Makes the README's picture of the AviUtl2 painting panel: the 64-bit test program draws the
# panel's real window under Wine on an X server of its own and writes it as a BMP, which is
# then written as a PNG (Python's zlib only).
#
#   tests/windows/panel_picture.sh [OUTPUT.png]   (after building the linux and win64 presets)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
output=${1:-$root/aviutl2/panel-screenshot.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
FM2_PANEL_PICTURE="Z:${work//\//\\}\\panel.bmp" \
  bash "$root/tests/windows/run_under_wine.sh" "$root/build/linux/wine-prefix" "$root/build/win64/tests/fm2_tests.exe" \
  --gtest_filter=PaintingPanel.PictureForTheReadme
python3 - "$work/panel.bmp" "$output" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', data, 10)
w, h = struct.unpack_from('<ii', data, 18)
row = (w * 3 + 3) // 4 * 4
raw = bytearray()
for y in range(abs(h)):
    src = offset + (abs(h) - 1 - y if h > 0 else y) * row
    raw.append(0)
    for x in range(w):
        b, g, r = data[src + 3 * x:src + 3 * x + 3]
        raw += bytes((r, g, b))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, abs(h), 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
print(f'{sys.argv[2]}: {w} x {abs(h)}')
PY
