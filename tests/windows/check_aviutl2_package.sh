#!/usr/bin/env bash
# Unpacks the AviUtl2 users' download and checks it: the general plug-in as built, a PE32+
# x86-64 DLL exporting RegisterPlugin and not GetFilterPluginTable, importing only Windows' own
# DLLs; no filter module (FenuMipo2.auf2) beside it, whose registration of the same effect name
# would collide; and a readme in UTF-8 with CR LF line ends only.
#
#   check_aviutl2_package.sh ZIP AUX2 OBJDUMP
set -euo pipefail
source "$(dirname "$0")/package_checks.sh"
zip=$1
aux2=$2
objdump=$3
unpack "$zip" win64
if find "$work" -iname '*.auf2' | grep -q .; then fail "the package still holds a filter module (.auf2)"; fi
[ -f "$work/FenuMipo2.aux2" ] || fail "the package has no FenuMipo2.aux2"
expect_entries "FenuMipo2.aux2 readme.txt "
cmp -s "$work/FenuMipo2.aux2" "$aux2" || fail "FenuMipo2.aux2 in the package differs from $aux2"

check_pe64_dll "$work/FenuMipo2.aux2" "$objdump" RegisterPlugin GetFilterPluginTable

readme=$work/readme.txt
iconv -f UTF-8 -t UTF-8 "$readme" > /dev/null 2>&1 || fail "readme.txt is not UTF-8"
check_crlf "$readme"
# The readme names the old filter module, which must be removed, and the panel.
for section in 【機能】 【インストール】 【使用方法】 FenuMipo2.aux2 FenuMipo2.auf2 表示 CSV; do
  grep -q "$section" "$readme" || fail "readme.txt has no $section"
done
echo "ok: FenuMipo2.aux2 (imports: $imports) and readme.txt ($lines lines, UTF-8, CR LF)"
