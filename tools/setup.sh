#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: install missing Debian packages, then
# configure and build into the given folder.
#   tools/setup.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1; shift

"$top/tools/install-packages.sh" "$top/tools/debian-packages.txt"

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$top/$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
# ZOLT_BUILD_TARGETS (space separated) builds just those targets.
targets=()
for target in ${ZOLT_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$top/$build_dir" --parallel "$(nproc)" "${targets[@]}"
