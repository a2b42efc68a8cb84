#!/usr/bin/env bash
# Builds and runs every test: the optimised build with asserts, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets (their seeds under
# ctest, then a short bounded libFuzzer run of each). FUZZ_SECONDS sets that run's length.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

if command -v clang-format >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
    echo "== formatting"
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi

echo "== build and tests"
cmake -S . -B build "${generator[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize "${generator[@]}" -DZEK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

if [ -f fuzz/run_fuzzers.sh ]; then
    echo "== fuzz targets"
    bash fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-60}"
fi
