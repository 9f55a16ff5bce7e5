#!/usr/bin/env bash
# Checks the AviUtl2 general plug-in as built: a PE32+ x86-64 DLL exporting RegisterPlugin and
# not GetFilterPluginTable (the host would see the effect twice), importing only Windows' own
# DLLs.
#
#   check_general_plugin.sh AUX2 OBJDUMP
set -euo pipefail
source "$(dirname "$0")/package_checks.sh"
aux2=$1
objdump=$2
if [ ! -f "$aux2" ]; then
  echo "skipped: $aux2 has not been built; build the win64 preset first"
  exit 77
fi
headers=$("$objdump" -p "$aux2")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 file"
grep -q 'Magic.*020b' <<<"$headers" || fail "no PE32+ optional header"
grep -q 'DLL' <<<"$headers" || fail "not a DLL"
grep -qE '\] RegisterPlugin$' <<<"$headers" || fail "RegisterPlugin is not exported"
if grep -qE '\] GetFilterPluginTable$' <<<"$headers"; then fail "GetFilterPluginTable is exported"; fi
imports=$(grep -E '^\s+DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort -u | tr '\n' ' ')
for dll in $imports; do
  case $dll in
    kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | advapi32.dll | api-ms-win-crt-*.dll) ;;
    *) fail "imports $dll" ;;
  esac
done
echo "ok: FenuMipo2.aux2 (imports: $imports)"
