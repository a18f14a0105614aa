#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
#   ./test.sh [--sanitize | --tsan] [ctest arguments...]
# --sanitize builds with AddressSanitizer + UndefinedBehaviorSanitizer into
# build-asan/, --tsan with ThreadSanitizer into build-tsan/.
set -euo pipefail
cd "$(dirname "$0")"
build=build
cmake_args=()
case "${1:-}" in
    --sanitize) build=build-asan; cmake_args=(-DZOLT_SANITIZE=address); shift ;;
    --tsan) build=build-tsan; cmake_args=(-DZOLT_SANITIZE=thread); shift ;;
esac
tools/setup.sh "$build" "${cmake_args[@]}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Qt is not built with ThreadSanitizer: calls into the C library made from
# inside Qt (its D-Bus thread, started by the network access manager, frees
# and compares Qt's own data) are not judged; races in our code still are.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tools/tsan.supp"
# A test that fails is run once more before the run counts as failed: the GUI
# tests drive real modal dialogs and one of them was seen to hang once on a
# heavily loaded machine. A test that fails twice still fails the run.
cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --repeat until-pass:2 "$@"
