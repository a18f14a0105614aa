#!/usr/bin/env bash
# Draws the sample device-screen styles into styling/samples/KAV-I and
# styling/samples/KAV-III (committed; installed with the program). Run this
# after changing tools/samplestyles/make_sample_styles.cpp.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cmake --build "$top/$build" --target make_sample_styles
rm -rf "$top/styling/samples"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$top/$build/tools/make_sample_styles" "$top/styling/samples"
