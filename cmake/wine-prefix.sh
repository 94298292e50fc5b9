#!/usr/bin/env bash
# Creates a quiet Wine prefix for the tests once: no Mono or Gecko prompts, the dialog fonts
# mapped to DejaVu, visual styles on (the themed controls' tests need them), a fixed video memory
# size for Direct3D, unmanaged X11 windows.
set -euo pipefail
prefix="$1"
wine="${LUMENFOLD_WINE:-/usr/lib/wine/wine64}"
# Without address randomisation, as every Wine program of the build runs (wine-run.sh.in says why).
fixed=(setarch "$(uname -m)" -R)
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.lumenfold-ready" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all
# Under C.UTF-8 whatever the caller's locale, as every Wine program of the build runs (wine-run.sh.in).
export LC_ALL=C.UTF-8
unset LANGUAGE
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
"${fixed[@]}" "$wine" wineboot -i >/dev/null 2>&1
reg=$(mktemp --suffix=.reg)
cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Verdana"="DejaVu Sans"
"Tahoma"="DejaVu Sans"
"Segoe UI"="DejaVu Sans"
"MS Shell Dlg"="DejaVu Sans"
"MS Shell Dlg 2"="DejaVu Sans"
"Microsoft Sans Serif"="DejaVu Sans"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\ThemeManager]
"ThemeActive"="1"

[HKEY_CURRENT_USER\Software\Wine\Direct3D]
"VideoMemorySize"="1024"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
"${fixed[@]}" "$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
"$(dirname "$wine")/wineserver" -w
rm -f "$reg"
touch "$prefix/.lumenfold-ready"
