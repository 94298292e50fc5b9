#!/usr/bin/env bash
# Now and then a Wine program ended with code 1 before any of its code ran: the Linux heap of Wine's
# loader, placed at random, covered the page where Wine maps the shared user data. The build's script
# that starts Wine turns address randomisation off; this test starts a program through it from a
# caller that has randomisation on, as a fresh machine's shell has, and reads the running loader's
# personality.
# Usage: wine-start-fixed.sh <wine-run.sh>
set -euo pipefail
keep=$(mktemp -u); mkfifo "$keep"
exec 9<>"$keep"
rm -f "$keep"
setarch "$(uname -m)" "$1" cmd.exe /c "set /p keep=" <&9 >/dev/null 2>&1 &
loader=$!
# wine-run.sh replaces itself with setarch and that with the loader: the process stays the same.
for _ in $(seq 100); do
  [[ "$(readlink "/proc/$loader/exe" 2>/dev/null)" == */wine64 ]] && break
  sleep 0.1
done
personality=$(cat "/proc/$loader/personality")
echo >&9
wait "$loader" || true
if (( 0x$personality & 0x0040000 )); then
  echo "the loader runs without address randomisation"
else
  echo "the loader runs with address randomisation (personality $personality)" >&2
  exit 1
fi
