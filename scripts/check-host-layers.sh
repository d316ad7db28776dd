#!/usr/bin/env bash
# The host's include arrows point one way: main → {commands, shell} → services → lib → platform.
# An include of a folder at the same level or above (other than the file's own folder), or a
# window toolkit header in a command, fails with both files named. Inside lib/ the sub-folders'
# arrows point one way too: a loop between them fails with the includes that make it.
set -euo pipefail
cd "$(dirname "$0")/../src"

lib_arrows=$(mktemp)
trap 'rm -f "$lib_arrows"' EXIT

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
    if [ "$from" = lib ] && [ "$to" = lib ]; then
      sub_from=${file#lib/}
      sub_to=${target#lib/}
      sub_from=${sub_from%%/*}
      sub_to=${sub_to%%/*}
      [ "$sub_from" != "$sub_to" ] && echo "$sub_from $sub_to src/$file src/$target" >>"$lib_arrows"
    fi
    [ "$to" = "$from" ] && continue
    to_level=$(level "$to")
    [ "$to_level" = 0 ] && continue
    # The owning file descriptor is a header of its own with no includes of the host: the
    # machine's services hold their descriptors in it too.
    [ "$target" = lib/fs/unique_fd.hpp ] && continue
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

# tsort names the folders of each loop; every include between two of them is shown.
loop=$(cut -d' ' -f1,2 "$lib_arrows" | sort -u | tsort 2>&1 >/dev/null | sed -n 's/^tsort: \([^ :]*\)$/\1/p' | sort -u || true)
if [ -n "$loop" ]; then
  while read -r sub_from sub_to file target; do
    if grep -qx "$sub_from" <<<"$loop" && grep -qx "$sub_to" <<<"$loop"; then
      echo "$file includes $target: lib/$sub_from and lib/$sub_to include each other (directly or round a loop)"
      faults=$((faults + 1))
    fi
  done <"$lib_arrows"
fi

if [ "$faults" -gt 0 ]; then
  echo "host layers: $faults include(s) against the order" >&2
  exit 1
fi
echo "host layers: every include points down"
