#!/usr/bin/env bash
# Checks the Debian package: usage scripts/check-deb.sh <tovrin_*.deb>.
# Debian's package checker first (an error fails); its control record and triggers; then it is
# installed into a scratch root with `dpkg --root` (files and dpkg's record of them, as the in-app
# update asks dpkg-query), its launcher entry and AppStream record are validated, the changelog and
# the AppStream record name the package's version, and the MIME and desktop databases are built
# there as the triggers do.
set -euo pipefail
deb=${1:?usage: $0 <package.deb>}
fail() { echo "check-deb: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package at $deb"
case "$(basename "$deb")" in tovrin_*_amd64.deb) ;; *) fail "the update looks for tovrin_<version>_amd64.deb, not $(basename "$deb")" ;; esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every tag is shown; errors fail the check.
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tovrin ] || fail "package name $(field Package)"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 glib-networking; do
  field Depends | grep -q "$dep" || fail "Depends lacks $dep: $(field Depends)"
done

mkdir "$scratch/control"
dpkg-deb --control "$deb" "$scratch/control"
for trigger in /usr/share/applications /usr/share/mime/packages; do
  grep -qx "activate-noawait $trigger" "$scratch/control/triggers" || fail "no trigger for $trigger"
done

# An empty dpkg database of its own: the package installs there as on a machine.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg --root refused the package"; }
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" --search /usr/bin/tovrin)" = "tovrin: /usr/bin/tovrin" ] ||
  fail "dpkg-query does not name tovrin as the owner of /usr/bin/tovrin"

[ -x "$root/usr/bin/tovrin" ] || fail "no program at /usr/bin/tovrin"
head -c 4 "$root/usr/bin/tovrin" | grep -q ELF || fail "/usr/bin/tovrin is no program"
! ldd "$root/usr/bin/tovrin" | grep 'not found' || fail "libraries of /usr/bin/tovrin are missing"
desktop=$root/usr/share/applications/com.orvanta.tovrin.desktop
desktop-file-validate "$desktop"
grep -qx 'Exec=tovrin %F' "$desktop" || fail "the launcher entry does not start tovrin"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.orvanta.tovrin.metainfo.xml"
for icon in 48x48/apps/com.orvanta.tovrin.png 256x256/apps/com.orvanta.tovrin.png scalable/apps/com.orvanta.tovrin.svg; do
  [ -s "$root/usr/share/icons/hicolor/$icon" ] || fail "no icon $icon"
done
xmllint --noout "$root/usr/share/mime/packages/com.orvanta.tovrin.xml"
doc=$root/usr/share/doc/tovrin
[ -s "$doc/copyright" ] || fail "no copyright file"
[ -s "$root/usr/share/man/man1/tovrin.1.gz" ] || fail "no manual page"
version=$(field Version)
changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- -SVersion)
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is $changelog_version, the package $version"
release=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$root/usr/share/metainfo/com.orvanta.tovrin.metainfo.xml")
[ "$release" = "$version" ] || fail "the AppStream record's latest release is '$release', the package $version"

# What the triggers run on a machine, here on the scratch root's folders.
update-mime-database "$root/usr/share/mime" >>"$scratch/dpkg.log" 2>&1
grep -q ':application/x-quiltdoc:\*\.qd$' "$root/usr/share/mime/globs2" || fail "the MIME database has no *.qd"
update-desktop-database "$root/usr/share/applications" >>"$scratch/dpkg.log" 2>&1
grep -q '^application/x-quiltdoc=.*com\.orvanta\.tovrin\.desktop' "$root/usr/share/applications/mimeinfo.cache" ||
  fail "the desktop database does not offer tovrin for .qd"
echo "check-deb: $(basename "$deb") installs and validates"
