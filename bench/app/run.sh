#!/usr/bin/env bash
# Start-up, memory and bridge figures of the real application under Xvfb.
# Usage: bench/app/run.sh [runs]   (builds the app build's tovrin-bench-app target first)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$root/build" --target tovrin-bench-app tovrin-bench-bare >/dev/null
export TOVRIN_BENCH_BIN=$root/build/tovrin-bench-app TOVRIN_BENCH_BARE=$root/build/tovrin-bench-bare
export TOVRIN_BENCH_RUNS=${1:-7} NO_AT_BRIDGE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# start-up and bridge, Markdown editing, then one script per further area (*.bench.mjs).
for script in bench.mjs editing.mjs $(cd "$root/bench/app" && ls *.bench.mjs 2>/dev/null); do
  dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$root/bench/app/$script" \
    2> >(grep -v -e XXXX -e 'dbus-daemon' -e 'RemoteInspector' -e SpiRegistry -e '^$' >&2)
done
