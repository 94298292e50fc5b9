#!/usr/bin/env bash
# Installs what is missing, builds every benchmark program and runs each under Wine, printing its table.
# Usage: scripts/bench.sh [--full]
#   By default the camera benchmarks work on fewer pictures, so that the whole run stays short enough to
#   be run whole. --full runs every benchmark on its own defaults (200 camera pictures for stepping and
#   the held key).
# Benchmarks measure; they pass or fail nothing. Run them on a quiet machine for numbers worth comparing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMENFOLD_BUILD_DIR:-$root/build}"

mode=quick
case "${1:-}" in
  "") ;;
  --full) mode=full ;;
  *) echo "Usage: scripts/bench.sh [--full]" >&2; exit 2 ;;
esac

# The arguments each benchmark program gets in the quick run; the full run gives none, so that each
# program takes its own defaults. bench_stepping and bench_keyrepeat: [pictures [width height]];
# given a number of pictures, bench_keyrepeat also holds the key for less time on fewer rows.
quick_arguments() {
  case "$1" in
    bench_stepping) echo 40 ;;
    bench_keyrepeat) echo 40 ;;
    bench_stress) echo 1 400 ;;
    *) ;;
  esac
}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" >/dev/null
# Only the benchmark programs and what they link, so that a benchmark does not wait for every test.
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): phony$/\1/p')
if [ ${#targets[@]} -eq 0 ]; then
  echo "No benchmark programs (bench/*/CMakeLists.txt)." >&2
  exit 1
fi
cmake --build "$build" --target "${targets[@]}"

echo "Benchmarks, $mode run (scripts/bench.sh --full for the full one), started $(date -u '+%Y-%m-%d %H:%M:%S') UTC"
start=$(date +%s)
export -f quick_arguments
status=0
# One display and one wineserver for all of them; each program prints its own table.
LUMENFOLD_OWN_DISPLAY=1 "$build/wine-session.sh" bash -c '
  status=0
  for program in "$1"/bin/bench_*.exe; do
    name="$(basename "$program" .exe)"
    arguments=()
    [ "$2" = quick ] && read -r -a arguments <<<"$(quick_arguments "$name")"
    echo "== $name${arguments[*]:+ ${arguments[*]}}"
    began=$(date +%s)
    "$1/wine-run.sh" "$program" "${arguments[@]}" || { echo "$name failed with status $?" >&2; status=1; }
    echo "($name: $(( $(date +%s) - began )) s)"
    echo
  done
  exit $status' bench "$build" "$mode" || status=$?
echo "Benchmarks ended after $(( $(date +%s) - start )) s."
exit $status
