#!/usr/bin/env bash
# cmake --install into a temporary prefix puts these files there, the installed program makes a
# whole courier run, and the door's units start it where it is: install_test.sh BUILD_DIR
set -euo pipefail

build=$1
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >"$prefix/.log" 2>&1 || {
  cat "$prefix/.log" >&2
  exit 1
}
rm "$prefix/.log"

expected=$(sort <<'LIST'
bin/aldoran
lib/systemd/system/aldoran.socket
lib/systemd/system/aldoran@.service
lib/sysusers.d/aldoran.conf
lib/tmpfiles.d/aldoran.conf
share/doc/aldoran/README.md
share/doc/aldoran/aldoran.add
share/doc/aldoran/aldoran.ini
share/doc/aldoran/changelog.gz
share/doc/aldoran/copyright
share/doc/aldoran/door.md
share/doc/aldoran/screenshots/question.png
share/doc/aldoran/screenshots/title.png
share/man/man1/aldoran.1.gz
LIST
)
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  echo "installed files differ:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
[ -x "$prefix/bin/aldoran" ] || { echo "bin/aldoran is not executable" >&2; exit 1; }
gzip -t "$prefix/share/man/man1/aldoran.1.gz"

# The installed README points only at files the install made: its links, and the files of the
# documentation it names in code spans.
doc="$prefix/share/doc/aldoran"
named=$({
  grep -oE '\]\([^)#]+\)' "$doc/README.md" | sed 's/^](//; s/)$//' || true
  grep -oE '`[^` ]+\.(md|png|ini|add)`' "$doc/README.md" | tr -d '`' || true
  grep -oE '`docs/[^` ]*`' "$doc/README.md" | tr -d '`' || true
} | { grep -v '://' || true; } | sort -u)
[ -n "$named" ] || { echo "the installed README names no file" >&2; exit 1; }
for path in $named; do
  [ -e "$doc/$path" ] || {
    echo "the installed README points at $path, which the install does not create" >&2
    exit 1
  }
done

"$here/courier_run.sh" "$prefix/bin/aldoran" "$prefix/share/doc/aldoran"
"$here/verify_units.sh" "$prefix/lib/systemd/system" "$prefix/bin/aldoran" "$prefix/bin/aldoran" \
  "$prefix/share/man"
