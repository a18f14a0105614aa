#!/usr/bin/env bash
# Builds the Debian package, checks it and tries it out.
#   tools/package.sh [BUILD_DIR]      (default build/)
# 1. builds BUILD_DIR and the package (cmake --build BUILD_DIR --target package);
# 2. validates the desktop entry, the AppStream metadata and the manual pages;
# 3. runs lintian: an error or a warning fails, accepted tags are explained in
#    packaging/debian/lintian-overrides;
# 4. installs the package with dpkg, runs the installed zolt-cli and
#    ZoltProgrammer (offscreen, a few seconds), purges the package and checks
#    that none of its files remain. As root (or with sudo that asks no
#    password), on a machine without the package, it installs into the
#    machine (CI); otherwise it unpacks into a throw-away folder and runs the
#    programs from there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/${1:-build}
name=zoltprogrammer

"$top/tools/install-packages.sh" "$top/tools/debian-packages-package.txt"
"$top/tools/setup.sh" "${1:-build}"

step() { echo; echo "== $*"; }
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' $name 2>/dev/null)" = installed ]; }

step "package"
rm -f "$build"/${name}_*.deb
cmake --build "$build" --target package
deb=$(ls "$build"/${name}_*.deb)
dpkg-deb --info "$deb"
echo "size: $(stat -c %s "$deb") bytes"

step "metadata"
desktop-file-validate "$top/app/zoltprogrammer.desktop"
appstreamcli validate --no-net --explain "$top"/packaging/*.metainfo.xml
for page in "$top"/packaging/man/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then echo "$page:"; echo "$warnings"; exit 1; fi
done
echo "desktop entry, metainfo and manual pages are valid"

step "lintian"
lintian --fail-on error,warning --display-info --show-overrides "$deb"
echo "lintian: no errors, no warnings"

step "install"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
asroot=()
[ "$(id -u)" -eq 0 ] || asroot=(sudo -n)
if ! installed && "${asroot[@]}" true 2>/dev/null; then
    system=1
    root=""
    "${asroot[@]}" dpkg -i "$deb"
    dpkg-query -W -f='${Status} ${Version}\n' $name
else
    system=0
    root=$scratch/root
    echo "no root rights or $name already installed: unpacking into a throw-away folder instead"
    dpkg-deb -x "$deb" "$root"
fi
for file in /usr/bin/ZoltProgrammer /usr/bin/ZoltProgrammerUpdater /usr/bin/zolt-cli \
            /usr/lib/udev/rules.d/60-zoltprogrammer.rules /usr/share/applications/zoltprogrammer.desktop \
            /usr/share/icons/hicolor/48x48/apps/zoltprogrammer.png /usr/share/man/man1/zolt-cli.1.gz \
            /usr/share/zoltprogrammer/styles/KAV-III/style.fsf; do
    [ -e "$root$file" ] || { echo "missing from the installation: $file"; exit 1; }
done

step "run"
# the programs get their own home and never reach the real update server
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
export XDG_CACHE_HOME=$scratch/home/.cache XDG_RUNTIME_DIR=$scratch/runtime
export QT_QPA_PLATFORM=offscreen ZOLT_UPDATE_HOST=127.0.0.1:9
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$root/usr/bin/zolt-cli" --help
"$root/usr/bin/zolt-cli" list --demo-units
"$root/usr/bin/zolt-cli" style-image --family KAV-III --firmware 3.1 \
    "$root/usr/share/zoltprogrammer/styles/KAV-III" -o "$scratch/castor.img"
set +e
timeout 5 "$root/usr/bin/ZoltProgrammer" --demo-units --super-user
status=$?
set -e
# still running when the time was up: it started and stayed up
[ $status -eq 124 ] || { echo "ZoltProgrammer ended early with status $status"; exit 1; }
echo "ZoltProgrammer ran for 5 seconds"

if [ $system -eq 1 ]; then
    step "purge"
    files=$(dpkg-query -L $name | while read -r path; do [ -d "$path" ] || echo "$path"; done)
    "${asroot[@]}" dpkg --purge $name
    left=$(for path in $files; do [ -e "$path" ] && echo "$path"; done || true)
    state=$(dpkg-query -W -f='${db:Status-Status}' $name 2>/dev/null || true)
    if [ -n "$left" ] || { [ -n "$state" ] && [ "$state" != not-installed ]; }; then
        echo "left behind after purging (package state: ${state:-unknown}):"; echo "$left"; exit 1
    fi
    echo "purged; nothing of $name is left"
fi
