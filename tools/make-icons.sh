#!/usr/bin/env bash
# Renders the icon set, the program icon and the splash picture from tools/icons/*.svg into
# app/resources (the PNGs are committed; run this after changing an SVG).
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=$top/tools/icons
out=$top/app/resources
for name in broom openbuiltin open save add edit delete commit import connect disconnect; do
    rsvg-convert -w 32 -h 32 "$src/$name.svg" -o "$out/$name.png"
done
rsvg-convert -w 600 -h 360 "$src/splash.svg" -o "$out/splash.png"
rsvg-convert -w 16 -h 16 "$src/error_small.svg" -o "$out/rc/error_small.png"
rsvg-convert -w 16 -h 16 "$src/info_small.svg" -o "$out/rc/info_small.png"
rsvg-convert -w 64 -h 64 "$src/zolt.svg" -o "$out/rc/zolt.png"
# The program icon in the hicolor theme sizes of the desktop menus; the SVG
# itself is installed as the scalable one.
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$top/app/icons/${size}x${size}"
    rsvg-convert -w $size -h $size "$src/zolt.svg" -o "$top/app/icons/${size}x${size}/zoltprogrammer.png"
done
