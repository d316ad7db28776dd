#!/usr/bin/env bash
# End-to-end tests of the real application: usage e2e/run.sh <path to tovrin> [test files].
# Runs the named e2e/*.test.mjs files (all of them when none is named), one after the other
# (each with its own WebDriver process).
# Starts its own X server (Xvfb) and session bus, then WebKitWebDriver, and runs the journeys.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 <path to tovrin> [test files]" >&2; exit 2; }
# A missing runner fails the run, never skips it.
for tool in node xvfb-run dbus-run-session WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool not found (scripts/setup.sh test installs it)" >&2; exit 1; }
done
[ -x "$1" ] || { echo "e2e: no executable at $1" >&2; exit 1; }
export TOVRIN_BIN=$(realpath "$1")
shift
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$here"/*.test.mjs)
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program under test and the journeys get a temporary folder of their own, and configuration
# and cache folders: a journey that looks at what the program leaves there never sees another
# program's files.
mkdir "$work/tmp"
export TOVRIN_E2E_WORK=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp
# The release check goes through a proxy address where nothing listens: no request leaves the machine.
export https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9 no_proxy=localhost,127.0.0.1
# -noreset: by default Xvfb resets when its last client leaves, and an application that connects
# during that reset (the next journey's launch, on a busy machine) fails with "cannot open display".
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  node --test --test-concurrency=1 "${files[@]}" 2> >(grep -v 'Failed to set fd limit' >&2)
