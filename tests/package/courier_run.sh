#!/usr/bin/env bash
# A whole courier run of an installed or unpacked program with redirected input, in a folder
# that holds the advert and settings installed beside it: courier_run.sh PROGRAM DOC_DIR
# The replies are a file with Linux line ends, converted as the README tells.
set -euo pipefail

program=$1
doc_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$doc_dir/aldoran.add" "$doc_dir/aldoran.ini" "$work/"

{
  echo                                                   # Press Any Key to Begin...
  printf '%s\n' Glimmer GF "Ann Smith" 19 "1 Elm" Irvine CA 555-0100 "a board"
  echo 1                                                 # You want to be a: courier
  for i in $(seq 1 15); do echo "c$i"; done
  echo y                                                 # calls long distance
  echo                                                   # press ENTER when done reading
} >"$work/replies.txt"

status=0
(cd "$work" && sed 's/$/\r/' replies.txt | "$program" >out.txt 2>err.txt) || status=$?

fail() {
  echo "courier run of $program: $*" >&2
  echo "--- standard output:" >&2
  cat -v "$work/out.txt" >&2
  echo "--- standard error:" >&2
  cat -v "$work/err.txt" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -s "$work/err.txt" ] || fail "wrote to standard error"

expected=$(
  printf '%s\r\n' Glimmer GF "Ann Smith" 19 "1 Elm" Irvine "a board" CA 555-0100 " 1 "
  for i in $(seq 1 15); do printf 'c%s\r\n' "$i"; done
  printf 'y\r\n.'
)
actual=$(cat "$work/ALD.APP" && printf .)
[ "$actual" = "$expected" ] || fail "ALD.APP is not the 26 lines answered: $(cat -v "$work/ALD.APP")"

# The sample advert shows under the title and last; the sample settings on the closing screen.
grep -qF "Aldoran Application v.1.1" "$work/out.txt" || fail "no title"
grep -qF "Courier Application" "$work/out.txt" || fail "no courier section"
grep -qF "Account: ALDORAN and Password: BRAMBLE" "$work/out.txt" || fail "no closing screen"
advert_lines=$(grep -cF "is looking for couriers" "$work/out.txt" || true)
[ "$advert_lines" -eq 2 ] || fail "the advert showed $advert_lines times, not twice"
echo "courier run of $program: 26 lines in ALD.APP, exit status 0"
