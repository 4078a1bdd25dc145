#!/usr/bin/env bash
# cpack makes the Debian package; unpacked, it holds these files, depends on the packages of
# every library the program links and on what makes the door's user, runs a whole courier run,
# its postinst makes the door's user and folder, systemd-analyze verify passes its units, and
# lintian finds no error in it and nothing to say about its hardening (all of it, only the
# linker's, or none):
# package_test.sh BUILD_DIR all|linker|none
set -euo pipefail

build=$1
hardening=$2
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
./lib/systemd/system/aldoran.socket
./lib/systemd/system/aldoran@.service
./usr/bin/aldoran
./usr/lib/sysusers.d/aldoran.conf
./usr/lib/tmpfiles.d/aldoran.conf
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

# Depends names what the postinst runs to make the door's user and folder, libvterm's and
# libinih's packages, the package of every library the program links, and nothing else: a
# library dropped from the program leaves the package's Depends too.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
entries=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
for tool in systemd-sysusers systemd-tmpfiles; do
  grep -qx "systemd | $tool" <<<"$entries" || fail "Depends does not name systemd | $tool"
done
names=$(grep -v '^systemd | ' <<<"$entries" | sed 's/ .*//; s/:.*//')
for wanted in libvterm libinih; do
  grep -q "^${wanted}[0-9]" <<<"$names" || fail "Depends names no $wanted package"
done
for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # The dynamic loader is listed by its path alone.
  path=$(ldd "$program" | awk -v lib="$library" '$1 == lib { print $3 } $1 ~ "/" lib "$" { print $1 }')
  [ -n "$path" ] || fail "ldd does not resolve $library"
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | sed 's/[:,].*//') ||
    owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | sed 's/[:,].*//')
  [ -n "$owner" ] || fail "no package owns $path"
  grep -qx "$owner" <<<"$names" || fail "$library comes from $owner, which Depends does not name"
  linked+="$library ($owner) "
  owners+="$owner"$'\n'
done
[ -n "${linked:-}" ] || fail "readelf lists no library"
for name in $names; do
  grep -qx "$name" <<<"$owners" || fail "Depends names $name, which no linked library comes from"
done
echo "links: $linked"

"$here/courier_run.sh" "$program" "$root/usr/share/doc/aldoran"

# The postinst, run for a system of its own (the unpacked package and an empty /etc), makes
# the door's system user and group, and its folder for the group to read.
system="$out/system"
cp -a "$root" "$system"
mkdir -p "$system/etc"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$out" ./postinst
DPKG_ROOT="$system" sh "$out/postinst" configure >"$out/postinst.log" 2>&1 || {
  cat "$out/postinst.log" >&2
  fail "the postinst failed"
}
user=$(grep '^aldoran:' "$system/etc/passwd") || fail "the postinst made no user aldoran"
IFS=: read -r _ _ uid gid _ home shell <<<"$user"
[ "$uid" -lt 1000 ] || fail "aldoran is not a system user: uid $uid"
[ "$home" = /var/lib/aldoran ] || fail "aldoran's home is $home"
[ "$shell" = /usr/sbin/nologin ] || fail "aldoran may log in: $shell"
grep -q "^aldoran:x:$gid:" "$system/etc/group" || fail "aldoran's group $gid is not the group aldoran"
folder=$(stat -c '%u:%g %a' "$system/var/lib/aldoran") || fail "the postinst made no /var/lib/aldoran"
[ "$folder" = "$uid:$gid 750" ] || fail "/var/lib/aldoran is $folder, not $uid:$gid 750"
echo "postinst: $user; /var/lib/aldoran $folder"

"$here/verify_units.sh" "$root/lib/systemd/system" /usr/bin/aldoran "$program" "$root/usr/share/man"

lintian_output=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 |
  { grep -v '^running with root privileges' || true; }) || {
  echo "$lintian_output" >&2
  fail "lintian reports errors"
}
echo "lintian: ${lintian_output:-no tags}"
# The hardening tags are informational, shown only when asked for.
pedantic=$(lintian --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1 |
  { grep -v '^running with root privileges' || true; })
echo "lintian --display-info --pedantic: ${pedantic:-no tags}"
case $hardening in
  all) unhardened='hardening-' ;;
  linker) unhardened='hardening-no-(relro|bindnow|pie)' ;;
  none) unhardened='' ;;
  *) fail "hardening is all, linker or none, not $hardening" ;;
esac
if [ -n "$unhardened" ] && grep -qE "$unhardened" <<<"$pedantic"; then
  fail "lintian finds the program not hardened: $(grep -E "$unhardened" <<<"$pedantic" | tr '\n' ' ')"
fi
