#!/usr/bin/env bash
# Smoke test in a private tmux server at 80x25: start the program, answer it with send-keys,
# and read the screen back with capture-pane, polling until the expected state appears.
set -euo pipefail

program=$1
work=$(mktemp -d)
socket="aldoran-smoke-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf 'Join the group!\r\n' >"$work/aldoran.add"

tm() { tmux -L "$socket" "$@"; }
screen() { tm capture-pane -p -t smoke; }

# Waits up to ten seconds for a pattern on the screen.
wait_for() {
  local pattern=$1
  for _ in $(seq 1 200); do
    if screen | grep -qF -- "$pattern"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $pattern" >&2
  screen >&2
  return 1
}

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
