#!/usr/bin/env bash
# The host's include arrows point one way: main → {commands, shell} → services → lib → platform.
# An include of a folder at the same level or above (other than the file's own folder), or a
# window toolkit header in a command, fails with both files named.
set -euo pipefail
cd "$(dirname "$0")/../src"

level() {
  case "$1" in
    main.cpp) echo 5 ;;
    commands | shell) echo 4 ;;
    services) echo 3 ;;
    lib) echo 2 ;;
    platform) echo 1 ;;
    *) echo 0 ;;
  esac
}

faults=0
while IFS= read -r file; do
  from=${file%%/*}
  from_level=$(level "$from")
  while IFS= read -r target; do
    to=${target%%/*}
    [ "$to" = "$from" ] && continue
    to_level=$(level "$to")
    [ "$to_level" = 0 ] && continue
    # The owning file descriptor is a header of its own with no includes of the host: the
    # machine's services hold their descriptors in it too.
    [ "$target" = lib/disk/unique_fd.hpp ] && continue
    if [ "$to_level" -ge "$from_level" ]; then
      echo "src/$file includes src/$target: $from may not reach $to (main → {commands, shell} → services → lib → platform)"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  if [ "$from" = commands ]; then
    while IFS= read -r header; do
      echo "src/$file includes <$header>: commands reach the window only through the shell port"
      faults=$((faults + 1))
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\(\(gtk\|gdk\|webkit2\|jsc\)\/[^>]*\)>.*/\1/p' "$file")
  fi
done < <(find . -name '*.cpp' -o -name '*.hpp' | sed 's|^\./||' | sort)

if [ "$faults" -gt 0 ]; then
  echo "host layers: $faults include(s) against the order" >&2
  exit 1
fi
echo "host layers: every include points down"
