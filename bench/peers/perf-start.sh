#!/usr/bin/env bash
# CPU profile of one start of Tovrin with a file: perf samples every process of the start (the
# shell, the network and web processes and their threads) on the software clock for <seconds>,
# then prints the CPU per half second in lanes (shell main thread, network process, web main
# thread, JIT compiler threads, IPC receive threads, the rest) and the web main thread by library.
# JavaScriptCore writes JIT dumps so that `perf inject --jit` can name compiled functions; it can
# write them only outside the web process sandbox, which this profile therefore turns off.
# Usage (as root, under Xvfb): bench/peers/perf-start.sh <tovrin> <file> <out-folder> [seconds]
set -euo pipefail
bin=$1 file=$2 out=$3 secs=${4:-12}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/jit" "$out/config"
export NO_AT_BRIDGE=1 XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
export JSC_useJITDump=1 JSC_jitDumpDirectory=$out/jit WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
perf record -q -e cpu-clock -F 999 -g -k 1 -o "$out/perf.data" -- "$bin" "$file" &
perf_pid=$!
sleep "$secs"
pkill -TERM -P "$perf_pid" || true # the application, perf's child
sleep 2
kill -INT "$perf_pid" 2>/dev/null || true
wait "$perf_pid" || true
perf inject --jit -i "$out/perf.data" -o "$out/perf.jit.data" 2>/dev/null || cp "$out/perf.data" "$out/perf.jit.data"
python3 "$here/perf-lanes.py" "$out/perf.jit.data" 500
