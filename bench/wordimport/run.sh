#!/usr/bin/env bash
# The Word import of the real window against pandoc, under its own X server and session bus.
# Usage: bench/wordimport/run.sh [runs]   (the release build in build/, or TOVRIN_BENCH_BIN)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TOVRIN_BENCH_BIN=${TOVRIN_BENCH_BIN:-$root/build/tovrin} TOVRIN_BENCH_RUNS=${1:-9} NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config TMPDIR=$work
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$root/bench/wordimport/wordimport.bench.mjs" \
  2> >(grep -v -e 'dbus-daemon' -e 'RemoteInspector' -e SpiRegistry -e 'a11y bus' -e '^$' >&2)
