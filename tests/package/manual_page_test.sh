#!/usr/bin/env bash
# The manual page renders without a warning and names every option that --help lists:
# manual_page_test.sh PAGE PROGRAM
set -euo pipefail

page=$1
program=$2
[ -s "$page" ] || { echo "no manual page at $page (is scdoc installed?)" >&2; exit 1; }

export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "the manual page renders with warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi

text=$(man -E UTF-8 -l "$page" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" NOTES "SEE ALSO"; do
  grep -qx "$section" <<<"$text" || { echo "the manual page has no $section section" >&2; exit 1; }
done

options=$("$program" --help | grep -E '^  -' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' | sort -u)
[ -n "$options" ] || { echo "--help lists no options" >&2; exit 1; }
missing=0
for option in $options; do
  if ! grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" <<<"$text"; then
    echo "--help lists $option, the manual page does not" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "manual page: no warnings; options $(tr "\n" " " <<<"$options")"
