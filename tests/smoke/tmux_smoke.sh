#!/usr/bin/env bash
# Smoke test in a private tmux server at 80x25: start the program, answer it with send-keys,
# and read the screen back with capture-pane, polling until the expected state appears.
set -euo pipefail

program=$1
session=smoke
# shellcheck source=tests/smoke/tmux_session.sh
source "$(dirname "$0")/tmux_session.sh"

tm -f /dev/null new-session -d -s smoke -x 80 -y 25 -c "$work" \
  "'$program'; echo \"exit status \$?\"; sleep 60"

wait_for "Press Any Key to Begin..."
screen | grep -qF "Join the group!"
tm send-keys -t smoke Enter
wait_for "GENERAL INFORMATION"
for answer in Glimmer GF "Ann Smith" 19 "1 Elm" Irvine CA 555-0100 "a board"; do
  tm send-keys -t smoke -l "$answer"
  tm send-keys -t smoke Enter
done
wait_for "You want to be a:"

# The heading is bright white (SGR 97), the questions light blue (SGR 94), on black.
coloured=$(tm capture-pane -p -e -t smoke)
if ! grep -F "GENERAL INFORMATION" <<<"$coloured" | grep -qF $'\e[97mGENERAL' ||
   ! grep -qF $'\e[94mHandle:' <<<"$coloured"; then
  echo "colours are not as expected" >&2
  cat -v <<<"$coloured" >&2
  exit 1
fi

tm send-keys -t smoke 7 Enter
wait_for "When you get smarter try again."
wait_for "exit status 0"
test "$(cat "$work/ALD.APP")" = "$(printf 'Glimmer\r\nGF\r\nAnn Smith\r\n19\r\n1 Elm\r\nIrvine\r\na board\r\nCA\r\n555-0100\r')"
echo "smoke test passed"
