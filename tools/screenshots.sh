#!/usr/bin/env bash
# Makes the README's screenshots from a real run: the program in an 80x25 xterm under Xvfb,
# with the sample advert and settings, keys typed by xdotool, windows captured by ImageMagick.
# Writes docs/screenshots/title.png and docs/screenshots/question.png. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

needed=(xvfb xterm xfonts-base xdotool imagemagick)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
tools/build.sh >/dev/null

if [ -z "${ALDORAN_SCREENSHOT_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env ALDORAN_SCREENSHOT_DISPLAY=1 "$root/tools/screenshots.sh"
fi

out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill "$xterm_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp docs/sample/aldoran.add docs/sample/aldoran.ini "$work/"
log="$work/terminal.log"

# Waits up to ten seconds until the program has sent the text to the terminal.
wait_for() {
  for _ in $(seq 1 200); do
    if grep -qaF -- "$1" "$log" 2>/dev/null; then
      sleep 0.5 # let xterm paint what it got
      return 0
    fi
    sleep 0.05
  done
  echo "timed out waiting for: $1" >&2
  exit 1
}

# A fixed bitmap font with the box-drawing glyphs, light grey on black as on a PC console.
(cd "$work" && exec env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  ALDORAN_TERMINAL_LOG="$log" xterm -geometry 80x25 -u8 \
  -fn '-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1' -bg black -fg grey80 \
  -xrm 'XTerm*boldColors: true' -xrm 'XTerm*cursorColor: grey80' +sb -b 0 -T aldoran \
  -e "$root/build/aldoran") &
xterm_pid=$!
window=$(xdotool search --sync --name '^aldoran$' | head -n 1)
# Keys go through the XTEST extension to the focused window, as from a keyboard.
xdotool mousemove 20 20 windowfocus --sync "$window" 2>/dev/null || true

wait_for "Press Any Key to Begin..."
import -window "$window" "$out/title.png"

type_line() {
  xdotool type --delay 20 -- "$1"
  xdotool key Return
}
xdotool key Return
wait_for "GENERAL INFORMATION"
type_line "Glimmer"
type_line "GF"
wait_for "Real Name: "
xdotool type --delay 20 -- "Ann Smi"
sleep 0.5
import -window "$window" "$out/question.png"
echo "wrote $out/title.png and $out/question.png"
