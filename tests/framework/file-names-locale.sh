#!/usr/bin/env bash
# The file-name test run from a caller without a UTF-8 locale, as on a fresh machine where none is set:
# the build's script that starts the program must give Wine one of its own.
# Usage: file-names-locale.sh <wine-run.sh> <framework_tests.exe>
set -euo pipefail
env -u LANGUAGE -u LC_CTYPE LANG=C LC_ALL=C "$1" "$2" --gtest_filter=FileNames.*
