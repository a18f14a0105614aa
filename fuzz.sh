#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#   ./fuzz.sh --list                       target names, one per line
#   ./fuzz.sh NAME [SECONDS] [options...]  fuzz NAME for SECONDS (default 60);
#                                          options go to libFuzzer (e.g. -jobs=2)
#   ./fuzz.sh --all [SECONDS]              every target in turn (default 20 s each)
# The exit status is non-zero on a finding (crash, sanitizer report, leak,
# hang, memory blow-up); the reproducer is written to build-fuzz/findings/NAME/.
# Inputs the fuzzer keeps go to build-fuzz/corpus/NAME/; the committed seeds
# in fuzz/corpus/NAME/ are read, never written.
set -euo pipefail
cd "$(dirname "$0")"

targets() {
    for source in fuzz/targets/*.cpp; do basename "$source" .cpp; done
}

usage() {
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build() {
    ZOLT_BUILD_TARGETS="$*" tools/setup.sh build-fuzz \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZOLT_SANITIZE=fuzzer
}

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run NAME SECONDS [libFuzzer options...]
run() {
    local name=$1 seconds=$2
    shift 2
    local work=build-fuzz/corpus/$name findings=build-fuzz/findings/$name
    mkdir -p "$work" "$findings"
    local extra=()
    [ -f "fuzz/dict/$name.dict" ] && extra+=("-dict=fuzz/dict/$name.dict")
    echo "== $name: ${seconds} s"
    nice -n "${ZOLT_FUZZ_NICE:-0}" "build-fuzz/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" "$@"
}

case "${1:-}" in
    --list)
        targets
        ;;
    --all)
        seconds=${2:-20}
        build fuzz_all
        failed=()
        for name in $(targets); do
            run "$name" "$seconds" || failed+=("$name")
        done
        if [ ${#failed[@]} -gt 0 ]; then
            echo "Findings in: ${failed[*]}" >&2
            exit 1
        fi
        ;;
    ""|-*)
        usage
        ;;
    *)
        name=$1
        seconds=${2:-60}
        shift $(( $# >= 2 ? 2 : 1 ))
        if [ ! -f "fuzz/targets/$name.cpp" ]; then
            echo "No fuzz target \"$name\"; ./fuzz.sh --list names them." >&2
            exit 2
        fi
        build "fuzz_$name"
        run "$name" "$seconds" "$@"
        ;;
esac
