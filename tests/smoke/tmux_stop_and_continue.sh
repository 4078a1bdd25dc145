#!/usr/bin/env bash
# In a private tmux server at 80x25, the program run from an interactive shell: a stop gives the
# terminal back to the shell, and fg brings the program back with its screen drawn again.
set -euo pipefail

program=$1
session=stop
# shellcheck source=tests/smoke/tmux_session.sh
source "$(dirname "$0")/tmux_session.sh"

tm -f /dev/null new-session -d -s stop -x 80 -y 25 -c "$work" "PS1='shell> ' exec sh -i"
wait_for "shell>"
tm send-keys -t stop -l "'$program'"
tm send-keys -t stop Enter
wait_for "Press Any Key to Begin..."
tm send-keys -t stop Enter
wait_for "Handle:"

shell_pid=$(tm display-message -p -t stop '#{pane_pid}')
program_pid=$(pgrep -P "$shell_pid")
kill -TSTP "$program_pid"
wait_for "Stopped"
wait_for "shell>"
test "$(awk '{print $3}' "/proc/$program_pid/stat")" = T

tm send-keys -t stop -l fg
tm send-keys -t stop Enter
# Drawn anew: the shell's lines are gone and the question is back where it was.
wait_for ! "Stopped"
wait_for "GENERAL INFORMATION"
screen | sed -n 8p | grep -q "^Handle:"
tm send-keys -t stop -l Glimmer
tm send-keys -t stop Enter
wait_for "Short Handle:"
screen | sed -n 8p | grep -qF "Handle: Glimmer"
tm send-keys -t stop C-c
wait_for "Hit any key to return to system"
# The closing prompt takes the first key typed once it shows.
tm send-keys -t stop x
for _ in $(seq 1 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "the program did not end" >&2
  exit 1
fi
echo "stop and continue under a shell passed"
