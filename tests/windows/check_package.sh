#!/usr/bin/env bash
# Unpacks the users' download and checks it: the plug-in as built, and a readme in Shift_JIS
# (code page 932) with CR LF line ends only.
#
#   check_package.sh ZIP DLL
set -euo pipefail
source "$(dirname "$0")/package_checks.sh"
zip=$1
dll=$2
unpack "$zip" win32
expect_entries "FenuMipo2.auf readme.txt "
cmp -s "$work/FenuMipo2.auf" "$dll" || fail "FenuMipo2.auf in the package differs from $dll"

readme=$work/readme.txt
iconv -f CP932 -t UTF-8 "$readme" > "$work/readme.utf8" 2>/dev/null || fail "readme.txt does not decode as CP932"
check_crlf "$readme"
for section in 【機能】 【インストール】 【使用方法】; do
  grep -q "$section" "$work/readme.utf8" || fail "readme.txt has no section $section"
done
echo "ok: FenuMipo2.auf and readme.txt ($lines lines, CP932, CR LF)"
