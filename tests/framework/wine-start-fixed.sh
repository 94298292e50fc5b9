#!/usr/bin/env bash
# The Wine start test run from a caller with address randomisation on, as a shell of a fresh machine
# has it: the build's script that starts the program must turn it off.
# Usage: wine-start-fixed.sh <wine-run.sh> <framework_tests.exe>
set -euo pipefail
setarch "$(uname -m)" "$1" "$2" --gtest_filter=WineStart.*
