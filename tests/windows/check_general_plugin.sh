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
check_pe64_dll "$aux2" "$objdump" RegisterPlugin GetFilterPluginTable
echo "ok: FenuMipo2.aux2 (imports: $imports)"
