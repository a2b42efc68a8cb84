#!/usr/bin/env bash
# Builds Release binaries and times unzek --scan --json over a collection of at least 5000
# small archives (made from generated entries of every method, with the corpus beside them)
# against lsar -j -t, 7zz t and unzip -tqq run once per archive through xargs -P with the
# same jobs; also unzek with 1, 2, 4, ... jobs. Writes bench/RESULTS-scan.md (and prints it).
#
#   bash bench/run_scan.sh                       5000 archives, the jobs of the CPUs (at most 8)
#   further options go to bench/scan.py: --archives N, --jobs N, --rounds N, --seed N,
#   --only lsar,7zz,unzip, --corpus DIR (default ../shared/corpus beside the repository)
#
# The collection is made in a scratch folder under /tmp and removed at the end; the corpus is
# read where it stands. Waits for a benchmark that is running already (they share the build).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=${ZEK_BENCH_BUILD:-$repo/build-bench}
shared=$(dirname "$repo")/shared

for tool in cmake ninja python3 xargs taskset; do
    command -v "$tool" >/dev/null || { echo "run_scan.sh: $tool is needed" >&2; exit 2; }
done
for peer in lsar 7zz unzip; do
    command -v "$peer" >/dev/null || echo "run_scan.sh: $peer is missing; it is left out" >&2
done

lock=/tmp/zek-bench.lock
exec 9>"$lock"
if ! flock -n 9; then
    echo "run_scan.sh: another benchmark is running; waiting for it ($lock)" >&2
    flock 9
fi

echo "building Release binaries in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEK_TESTS=OFF >/dev/null
ninja -C "$build" unzek zekpak >/dev/null

hwzip=()
[ -x "$shared/peers/hwzip" ] && hwzip=(--hwzip "$shared/peers/hwzip")
exec python3 "$here/scan.py" --unzek "$build/src/extractor/unzek" \
    --zekpak "$build/src/creator/zekpak" --corpus "$shared/corpus" "${hwzip[@]}" "$@"
