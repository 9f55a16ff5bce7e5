#!/usr/bin/env bash
# The AviUtl2 package check refuses a download that still holds the filter module or lacks the
# general plug-in: packages made here of stand-in files, each of which must fail the check.
#
#   check_aviutl2_package_refusals.sh OBJDUMP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
objdump=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf 'readme\r\n' > readme.txt
printf 'MZ' > FenuMipo2.aux2
printf 'MZ' > FenuMipo2.auf2
zip -q -X old.zip FenuMipo2.auf2 readme.txt
zip -q -X both.zip FenuMipo2.auf2 FenuMipo2.aux2 readme.txt
zip -q -X none.zip readme.txt
for package in old both none; do
  status=0
  output=$(bash "$here/check_aviutl2_package.sh" "$scratch/$package.zip" "$scratch/FenuMipo2.aux2" "$objdump") || status=$?
  if [ "$status" -ne 1 ] || ! grep -q '^FAIL' <<<"$output"; then
    echo "FAIL: the check passed $package.zip (status $status): $output"
    exit 1
  fi
done
echo "ok: a package with FenuMipo2.auf2 or without FenuMipo2.aux2 is refused"
