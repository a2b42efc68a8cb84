#!/usr/bin/env bash
# Builds Release binaries of unzek and zekpak and times them against Info-ZIP
# unzip and zip, 7-Zip's 7zz, hwzip and cp on the same inputs, each pinned to one
# CPU, then writes the table to bench/RESULTS.md (and prints it).
#
#   bash bench/run_bench.sh            full run (64 MiB inputs, 7 timed rounds)
#   bash bench/run_bench.sh --quick    16 MiB inputs, 3 timed rounds; the table
#                                      goes to /tmp/zek-bench-RESULTS-quick.md
#   further options: --runs N, --out FILE, --scratch /tmp/DIR (default: a new
#   folder under /tmp), --shared DIR (the shared archives, default
#   ../shared/bench beside the repository), --peers DIR (the folder of hwzip,
#   default ../shared/peers; without it hwzip is left out), --corpus DIR (the
#   corpus, for the files of PKZ204E0.ZIP and the size of PKZ110.ZIP, default
#   ../shared/corpus; without it they are left out), --core N (the CPU every
#   contender is pinned to; default the idlest one at the start), --only
#   GROUP,... (shrunk, imploded, reduced, stored, create, implode, linearity,
#   perfile, scale)
#
# The inputs are made from this machine's /usr/share/doc, /usr/include and
# /usr/lib in a scratch folder under /tmp, which is removed at the end. One
# benchmark runs at a time (a second one waits for the first): two at once would
# share the build folder and slow each other. The exit code is 1 when unzek or
# zekpak produced a wrong result.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=${ZEK_BENCH_BUILD:-$repo/build-bench}
shared=$repo/../shared/bench
peers=$repo/../shared/peers
corpus=$repo/../shared/corpus

args=()
while [ $# -gt 0 ]; do
    case $1 in
        --shared) shared=$2; shift 2 ;;
        --peers) peers=$2; shift 2 ;;
        --corpus) corpus=$2; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done

for tool in cmake ninja python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "run_bench.sh: $tool is needed" >&2; exit 2; }
done
for peer in unzip 7zz zip; do
    command -v "$peer" >/dev/null || echo "run_bench.sh: $peer is missing; its comparisons are left out" >&2
done
[ -x "$peers/hwzip" ] || echo "run_bench.sh: no hwzip in $peers; its comparisons are left out" >&2
command -v taskset >/dev/null || echo "run_bench.sh: taskset is missing; pinning relies on sched_setaffinity alone" >&2

lock=/tmp/zek-bench.lock
exec 9>"$lock"
if ! flock -n 9; then
    echo "run_bench.sh: another benchmark is running; waiting for it ($lock)" >&2
    flock 9
fi

echo "building Release binaries in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEK_TESTS=OFF >/dev/null
ninja -C "$build" >/dev/null

exec python3 "$here/bench.py" --build "$build" --shared "$shared" --peers "$peers" \
    --corpus "$corpus" ${args[@]+"${args[@]}"}
