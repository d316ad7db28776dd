#!/usr/bin/env bash
# The export figures of the real application under Xvfb: usage bench/export/run.sh [rounds]
# (builds the release app first; main's binary for the same rounds from TOVRIN_MAIN_BIN, when set).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$root/build" --target tovrin >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config TMPDIR=$work NO_AT_BRIDGE=1
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$root/bench/export/figures.mjs" "$root/build/tovrin" "${1:-3}" \
  2> >(grep -v -e XXXX -e 'dbus-daemon' -e 'RemoteInspector' -e SpiRegistry -e 'WARNING' -e '^$' >&2)
