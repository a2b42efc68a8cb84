#!/usr/bin/env bash
# Builds and runs every test, in builds of its own with warnings as errors: build-test
# (optimised, asserts kept on), the same suite under AddressSanitizer (with its leak check)
# and UndefinedBehaviorSanitizer in build-sanitize, the Debian package of a Release build in
# build-package (installed with dpkg into a scratch root there, both programs run from it,
# then removed), and the fuzz targets (their seeds under ctest, then a short bounded
# libFuzzer run of each in build-fuzz). FUZZ_SECONDS sets that run's length. The folder
# build is left to a build for use. Nothing stays in the system's temporary folder: the
# tests' temporary files go to a folder in their build folder, and the fuzzing run keeps its
# logs in build-fuzz/run.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
checks=(-DCMAKE_BUILD_TYPE=RelWithAsserts -DZEK_WERROR=ON)

# Runs the suite of a build with TMPDIR in that build folder, so that even a test or a seed
# replay that is killed leaves its files there. They are removed once every test passed.
RunTests() {
    local build=$1
    shift
    rm -rf "$build/tmp"
    mkdir -p "$build/tmp"
    if ! env TMPDIR="$PWD/$build/tmp" "$@" ctest --test-dir "$build" -j "$jobs" \
        --output-on-failure; then
        echo "the tests' temporary files are kept in $build/tmp" >&2
        return 1
    fi
    rm -rf "$build/tmp"
}

echo "== formatting"
if ! command -v clang-format >/dev/null; then
    echo "formatting not checked: clang-format is not installed"
elif ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "formatting not checked: not a git checkout, so there is no list of the sources"
else
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi

echo "== build and tests"
cmake -S . -B build-test "${generator[@]}" "${checks[@]}" -DZEK_TESTS=ON >/dev/null
cmake --build build-test -j "$jobs"
RunTests build-test

echo "== build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize "${generator[@]}" "${checks[@]}" -DZEK_TESTS=ON \
    -DZEK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
RunTests build-sanitize ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

echo "== Debian package"
cmake -S . -B build-package "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZEK_WERROR=ON \
    -DZEK_TESTS=OFF >/dev/null
cmake --build build-package -j "$jobs"
bash packaging/check_deb.sh build-package

if [ -f fuzz/run_fuzzers.sh ]; then
    echo "== fuzz targets"
    bash fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-60}"
fi
