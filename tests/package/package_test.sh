#!/usr/bin/env bash
# cpack makes the Debian package; unpacked, it holds these files, depends on the packages of
# every library the program links, runs a whole courier run, and lintian finds no error in it:
# package_test.sh BUILD_DIR
set -euo pipefail

build=$1
here=$(dirname "$0")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  fail "cpack failed"
}
version=$("$build/aldoran" --version | sed 's/^aldoran //')
deb="$out/aldoran_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$out")"

expected=$(sort <<'LIST'
./usr/bin/aldoran
./usr/share/doc/aldoran/README.md
./usr/share/doc/aldoran/aldoran.add
./usr/share/doc/aldoran/aldoran.ini
./usr/share/doc/aldoran/changelog.gz
./usr/share/doc/aldoran/copyright
./usr/share/doc/aldoran/door.md
./usr/share/doc/aldoran/screenshots/question.png
./usr/share/doc/aldoran/screenshots/title.png
./usr/share/man/man1/aldoran.1.gz
LIST
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the file list differs"
fi

for field in Maintainer Section Priority Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "no long description"

root="$out/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/aldoran"
latest=$(zcat "$root/usr/share/doc/aldoran/changelog.gz" | head -n 1)
[[ $latest == "aldoran ($version) "* ]] || fail "the changelog's latest entry is not $version: $latest"

# Depends names libvterm's and libinih's packages, and the package of every library the program
# links (so the telnet library's too once the program links it).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//; s/:.*//')
for wanted in libvterm libinih; do
  grep -q "^${wanted}[0-9]" <<<"$names" || fail "Depends names no $wanted package"
done
for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldd "$program" | awk -v lib="$library" '$1 == lib { print $3 }')
  [ -n "$path" ] || fail "ldd does not resolve $library"
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | sed 's/[:,].*//') ||
    owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | sed 's/[:,].*//')
  [ -n "$owner" ] || fail "no package owns $path"
  grep -qx "$owner" <<<"$names" || fail "$library comes from $owner, which Depends does not name"
  linked+="$library ($owner) "
done
[ -n "${linked:-}" ] || fail "readelf lists no library"
echo "links: $linked"

"$here/courier_run.sh" "$program" "$root/usr/share/doc/aldoran"

lintian_output=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 |
  { grep -v '^running with root privileges' || true; }) || {
  echo "$lintian_output" >&2
  fail "lintian reports errors"
}
echo "lintian: ${lintian_output:-no tags}"
