#!/usr/bin/env bash
# Tovrin against a bare WebKitGTK window and the Markdown editors of Debian, on one Xvfb screen.
# Installs the peers from Debian when they are missing. Usage: bench/peers/run.sh [rounds, default 5]
# (PEERS_CAP_S sets the cap in seconds a launch may take before it is reported as "> cap";
# PEERS_CASES, PEERS_OPEN, PEERS_TOVRIN_BEFORE, PEERS_FRAMES and PEERS_SHOTS are described in peers.mjs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
missing=()
for pkg in ghostwriter retext apostrophe; do command -v "$pkg" >/dev/null || missing+=("$pkg"); done
for tool in xdotool:xdotool Xvfb:xvfb; do command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}"); done
if ((${#missing[@]})); then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake --build "$root/build" --target tovrin tovrin-bench-bare >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/rootwatch" "$root/bench/peers/rootwatch.c" -lX11
export PEERS_ROOTWATCH=$work/rootwatch PEERS_TOVRIN=$root/build/tovrin PEERS_BARE=$root/build/tovrin-bench-bare
export PEERS_ROUNDS=${1:-5} NO_AT_BRIDGE=1
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$root/bench/peers/peers.mjs" \
  2> >(grep --line-buffered -v -e 'dbus-daemon' -e '^$' >&2)
