#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev libinih-dev nlohmann-json3-dev
  tmux strace inetutils-telnet systemd procps
  # the door's xinetd service, started privately by its test
  xinetd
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
# Another apt or an unattended upgrade may hold the locks: wait for them, ten minutes at most,
# instead of failing at once. apt-get install waits for dpkg's lock when given a timeout; update
# takes the lock of the package lists without waiting, whatever the timeout, so it is tried again.
lock_wait=(-o DPkg::Lock::Timeout=600)
deadline=$((SECONDS + 600))
until log=$($sudo apt-get "${lock_wait[@]}" update 2>&1); do
  if ! grep -q 'Could not get lock' <<<"$log" || [ $SECONDS -ge $deadline ]; then
    echo "$log" >&2
    exit 1
  fi
  echo "waiting for another apt to finish" >&2
  sleep 5
done
echo "$log"
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock_wait[@]}" install -y "${missing[@]}"
