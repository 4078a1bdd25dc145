#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev libinih-dev nlohmann-json3-dev
  tmux strace inetutils-telnet systemd procps
  # the store's tests: prlimit, setpriv, unshare and mount
  util-linux mount
  scdoc man-db groff-base dpkg-dev file lintian
  # the sanitizer and fuzzing runs of the test command
  valgrind libclang-rt-14-dev xxd
)
# The mail test delivers through exim; a machine with another MTA keeps it (the test is skipped).
[ -e /usr/sbin/sendmail ] || packages+=(exim4-daemon-light)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
