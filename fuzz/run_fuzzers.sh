#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (optimised, asserts kept on, warnings
# as errors) and runs each one for SECONDS (default 60) from a copy of its seeds, all at the
# same time. Standard output is closed (the programs print there) and standard input is
# /dev/null. The logs, corpora and crash inputs of the run are kept in build-fuzz/run (the
# next run starts it afresh); the files the targets make and remove for every input go to a
# scratch folder in /dev/shm, removed when the run ends, however it ends. Prints one line per
# target, the path of every crash input, and the folder of the logs; exits non-zero when a
# target crashed, hung, ran out of memory or leaked.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
work="$build/run"
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

mkdir -p "$build"
buildLog="$build/fuzz-build.log"
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DZEK_FUZZ=ON \
    -DZEK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithAsserts -DZEK_WERROR=ON &&
    cmake --build "$build" -j "$(nproc)"; } >"$buildLog" 2>&1; then
    cat "$buildLog"
    echo "the fuzz build failed (its log: $buildLog)" >&2
    exit 1
fi

rm -rf "$work"
mkdir -p "$work"
# The harnesses make and remove files for every input: in memory when possible.
scratch=""
# shellcheck disable=SC2317 # run by the trap below
EndRun() {
    # Fuzzers still running when the run is cut short are stopped before their files go.
    local running
    running=$(jobs -p)
    if [ -n "$running" ]; then
        # shellcheck disable=SC2086 # one process id a word
        kill $running 2>/dev/null || true
        wait 2>/dev/null || true
    fi
    if [ -n "$scratch" ]; then
        rm -rf "$scratch"
    fi
}
trap EndRun EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=$(mktemp -d /dev/shm/zek-fuzz-run-XXXXXX)
else
    scratch="$work/scratch"
fi
targets=()
for source in "$root"/fuzz/*_fuzzer.cpp; do
    target=$(basename "$source" .cpp)
    if [ ! -x "$build/fuzz/$target" ]; then
        echo "$target was not built (its log: $buildLog)" >&2
        exit 1
    fi
    targets+=("$target")
done

pids=()
for target in "${targets[@]}"; do
    name=${target%_fuzzer}
    dir="$work/$name"
    mkdir -p "$dir/corpus" "$dir/artifacts" "$scratch/$name"
    if [ -d "$root/fuzz/seeds/$name" ]; then
        cp "$root/fuzz/seeds/$name"/* "$dir/corpus/" 2>/dev/null || true
    fi
    (
        cd "$dir"
        TMPDIR="$scratch/$name" UBSAN_OPTIONS=print_stacktrace=1 exec "$build/fuzz/$target" \
            -max_total_time="$seconds" -close_fd_mask=1 -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" \
            </dev/null >"$dir/log" 2>&1
    ) &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    name=${target%_fuzzer}
    dir="$work/$name"
    result=0
    wait "${pids[$i]}" || result=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log" | tail -n 1 || true)
    crashes=$(find "$dir/artifacts" -type f | wc -l)
    if [ "$result" -ne 0 ] || [ "$crashes" -ne 0 ]; then
        status=1
        echo "$name: FAILED (exit $result, $crashes crash inputs; log: $dir/log)"
        grep -m 1 -E 'ERROR: |runtime error|deadly signal|harness check failed' "$dir/log" || true
        find "$dir/artifacts" -type f -exec echo "  crash input: {}" \; \
            -exec echo "  replay it: $build/fuzz/$target {}" \;
    else
        echo "$name: ok, ${runs:-?} runs, ${speed:-?} exec/s, ${coverage:-no coverage line}"
    fi
done
echo "fuzz logs, corpora and crash inputs: $work"
exit "$status"
