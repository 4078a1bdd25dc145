#!/usr/bin/env bash
# One whole redirected run (title, advert, general answers, the courier's questions, the closing
# screen) under valgrind's memcheck: no error, no byte lost, and no descriptor left open at the
# end but the three standard ones.
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'Join the group!\r\n' >aldoran.add
{
  printf '\rhandle\rshort\rreal name\r19\rstreet\r"Irvine, CA"\rstate\rphone\rwhere\r1\r'
  for i in $(seq 1 15); do printf 'c%d\r' "$i"; done
  printf 'Y\r714\r\r'
} >input

status=0
valgrind --quiet --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect \
  --error-exitcode=99 --track-fds=yes --log-file=valgrind.log \
  "$program" <input >output || status=$?
if [ "$status" -ne 0 ]; then
  echo "the run ended with status $status" >&2
  cat valgrind.log >&2
  exit 1
fi
grep -q "c15" ALD.APP || { echo "ALD.APP is not complete" >&2; exit 1; }
# --track-fds lists every descriptor open at the end, with where it was opened: any the program
# opened itself (not inherited from this script, not valgrind's log) was left open.
left=$(awk '/Open file descriptor [0-9]+:/ { fd = $0; getline; if ($0 !~ /inherited from parent/) print fd }' valgrind.log)
if [ -n "$left" ]; then
  echo "descriptors left open at the end:" >&2
  cat valgrind.log >&2
  exit 1
fi
if grep -qE 'definitely lost: [1-9]|indirectly lost: [1-9]|ERROR SUMMARY: [1-9]' valgrind.log; then
  cat valgrind.log >&2
  exit 1
fi
echo "valgrind: no errors, nothing lost, no descriptor left open"
