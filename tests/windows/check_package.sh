#!/usr/bin/env bash
# Unpacks the users' download and checks it: the plug-in as built, and a readme in Shift_JIS
# (code page 932) with CR LF line ends only.
#
#   check_package.sh ZIP DLL
set -euo pipefail
zip=$1
dll=$2
if [ ! -f "$zip" ]; then
  echo "skipped: $zip has not been built; build the win32 preset first"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"

fail() {
  echo "FAIL: $*"
  exit 1
}

entries=$(cd "$work" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$entries" = "FenuMipo2.auf readme.txt " ] || fail "the package holds: $entries"
cmp -s "$work/FenuMipo2.auf" "$dll" || fail "FenuMipo2.auf in the package differs from $dll"

readme=$work/readme.txt
iconv -f CP932 -t UTF-8 "$readme" > "$work/readme.utf8" 2>/dev/null || fail "readme.txt does not decode as CP932"
lines=$(tr -cd '\n' < "$readme" | wc -c)
crlf=$(grep -c $'\r$' "$readme" || true)
crs=$(tr -cd '\r' < "$readme" | wc -c)
[ "$lines" -gt 0 ] || fail "readme.txt is empty"
[ "$crlf" -eq "$lines" ] || fail "readme.txt has $lines line ends, of which $crlf are CR LF"
[ "$crs" -eq "$lines" ] || fail "readme.txt has a CR that ends no line"
[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n')" = "0d0a" ] || fail "readme.txt does not end with CR LF"
for section in 【機能】 【インストール】 【使用方法】; do
  grep -q "$section" "$work/readme.utf8" || fail "readme.txt has no section $section"
done
echo "ok: FenuMipo2.auf and readme.txt ($lines lines, CP932, CR LF)"
