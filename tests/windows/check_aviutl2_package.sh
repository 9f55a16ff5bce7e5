#!/usr/bin/env bash
# Unpacks the AviUtl2 users' download and checks it: the filter as built, a PE32+ x86-64 DLL
# exporting GetFilterPluginTable and importing only Windows' own DLLs, and a readme in UTF-8
# with CR LF line ends only.
#
#   check_aviutl2_package.sh ZIP AUF2 OBJDUMP
set -euo pipefail
source "$(dirname "$0")/package_checks.sh"
zip=$1
auf2=$2
objdump=$3
unpack "$zip" win64
expect_entries "FenuMipo2.auf2 readme.txt "
cmp -s "$work/FenuMipo2.auf2" "$auf2" || fail "FenuMipo2.auf2 in the package differs from $auf2"

check_pe64_dll "$work/FenuMipo2.auf2" "$objdump" GetFilterPluginTable RegisterPlugin

readme=$work/readme.txt
iconv -f UTF-8 -t UTF-8 "$readme" > /dev/null 2>&1 || fail "readme.txt is not UTF-8"
check_crlf "$readme"
for section in 【機能】 【インストール】 【使用方法】 FenuMipo2.auf2; do
  grep -q "$section" "$readme" || fail "readme.txt has no $section"
done
echo "ok: FenuMipo2.auf2 (imports: $imports) and readme.txt ($lines lines, UTF-8, CR LF)"
