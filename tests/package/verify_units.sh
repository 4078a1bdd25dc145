#!/usr/bin/env bash
# systemd-analyze verify has nothing to say about the door's units: their directives, the
# program ExecStart names and the manual page their Documentation names. Units that name where
# the program will be installed are checked with the program where it is now:
# verify_units.sh UNIT_DIR INSTALLED_PATH PROGRAM MAN_DIR
set -euo pipefail

units=$1
installed=$2
program=$(realpath "$3")
man_dir=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$units/aldoran.socket" "$units/aldoran@.service" "$work/"
grep -qx "ExecStart=$installed" "$work/aldoran@.service" || {
  echo "aldoran@.service does not start $installed: $(grep '^ExecStart' "$work/aldoran@.service")" >&2
  exit 1
}
sed -i "s|^ExecStart=.*|ExecStart=$program|" "$work/aldoran@.service"

# verify says what it finds on standard error and exits 0 for most of it: any line is a fault.
status=0
said=$(MANPATH="$man_dir" systemd-analyze verify "$work/aldoran.socket" "$work/aldoran@.service" 2>&1) ||
  status=$?
if [ "$status" -ne 0 ] || [ -n "$said" ]; then
  echo "systemd-analyze verify (exit status $status):" >&2
  echo "$said" >&2
  exit 1
fi
echo "systemd-analyze verify: aldoran.socket and aldoran@.service are clean"
