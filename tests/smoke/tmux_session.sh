# Sourced by the tmux tests: a private tmux server and a work folder with an advert, both gone
# when the test ends, and a screen read back with capture-pane, polled until a state appears.
#   session=NAME; source tmux_session.sh
# then: tm (tmux on the private server), screen (the pane's text), wait_for [!] TEXT.

work=$(mktemp -d)
socket="aldoran-$session-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf 'Join the group!\r\n' >"$work/aldoran.add"

tm() { tmux -L "$socket" "$@"; }
screen() { tm capture-pane -p -t "$session"; }

# Waits up to twenty seconds for a text on the screen; with "!", for it to be gone.
wait_for() {
  local gone=false
  if [ "$1" = "!" ]; then gone=true; shift; fi
  local text=$1
  for _ in $(seq 1 400); do
    if screen | grep -qF -- "$text"; then
      $gone || return 0
    else
      ! $gone || return 0
    fi
    sleep 0.05
  done
  echo "timed out waiting for: $text (gone: $gone)" >&2
  screen >&2
  return 1
}
