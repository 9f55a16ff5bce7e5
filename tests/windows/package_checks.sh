# Shared by the package checks (sourced): unpacking a download, a readme with CR LF line ends
# only, and a 64-bit DLL's exports and imports.

fail() {
  echo "FAIL: $*"
  exit 1
}

# unpack ZIP PRESET: unpacks into $work (removed at exit), or exits 77 when ZIP is not built.
unpack() {
  if [ ! -f "$1" ]; then
    echo "skipped: $1 has not been built; build the $2 preset first"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  unzip -q "$1" -d "$work"
}

# expect_entries "NAME NAME ": the files of the package, sorted.
expect_entries() {
  local entries
  entries=$(cd "$work" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$entries" = "$1" ] || fail "the package holds: $entries"
}

# check_crlf FILE: sets $lines; fails unless every line ends with CR LF and no other CR is there.
check_crlf() {
  local crlf crs
  lines=$(tr -cd '\n' < "$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1" || true)
  crs=$(tr -cd '\r' < "$1" | wc -c)
  [ "$lines" -gt 0 ] || fail "readme.txt is empty"
  [ "$crlf" -eq "$lines" ] || fail "readme.txt has $lines line ends, of which $crlf are CR LF"
  [ "$crs" -eq "$lines" ] || fail "readme.txt has a CR that ends no line"
  [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = "0d0a" ] || fail "readme.txt does not end with CR LF"
}

# check_pe64_dll FILE OBJDUMP EXPORT [NOT_EXPORT]: FILE is a PE32+ x86-64 DLL that exports EXPORT
# (and not NOT_EXPORT) and imports only Windows' own DLLs; sets $imports.
check_pe64_dll() {
  local headers dll
  headers=$("$2" -p "$1")
  grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 file"
  grep -q 'Magic.*020b' <<<"$headers" || fail "no PE32+ optional header"
  grep -q 'DLL' <<<"$headers" || fail "not a DLL"
  grep -qE "\] $3\$" <<<"$headers" || fail "$3 is not exported"
  if [ -n "${4:-}" ] && grep -qE "\] $4\$" <<<"$headers"; then fail "$4 is exported"; fi
  imports=$(grep -E '^\s+DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort -u | tr '\n' ' ')
  for dll in $imports; do
    case $dll in
      kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | advapi32.dll | api-ms-win-crt-*.dll) ;;
      *) fail "imports $dll" ;;
    esac
  done
}
