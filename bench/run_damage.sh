#!/usr/bin/env bash
# Builds a Release unzek and counts, on damaged copies of the corpus archives, how many of
# their intact entries unzek --salvage, unzek without it, 7zz x, unzip, zip -FF followed by
# unzip and unar bring back byte for byte; writes the table into bench/RESULTS.md in place of
# its section on damaged archives (and prints it).
#
#   bash bench/run_damage.sh                      two damaged copies per archive and kind
#   further options go to bench/damage.py: --copies N, --seed N, --jobs N, --timeout S,
#   --corpus DIR (default ../shared/corpus beside the repository), --out FILE, --keep,
#   --only CONTENDER,...
#
# The copies are made in a scratch folder under /tmp, removed at the end; the corpus is read
# where it stands. Waits for a benchmark that is running already (they share the build).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=${ZEK_BENCH_BUILD:-$repo/build-bench}

for tool in cmake ninja python3; do
    command -v "$tool" >/dev/null || { echo "run_damage.sh: $tool is needed" >&2; exit 2; }
done
for peer in 7zz unzip zip unar; do
    command -v "$peer" >/dev/null || echo "run_damage.sh: $peer is missing; it is left out" >&2
done

lock=/tmp/zek-bench.lock
exec 9>"$lock"
if ! flock -n 9; then
    echo "run_damage.sh: another benchmark is running; waiting for it ($lock)" >&2
    flock 9
fi

echo "building a Release unzek in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEK_TESTS=OFF >/dev/null
ninja -C "$build" unzek >/dev/null

exec python3 "$here/damage.py" --unzek "$build/src/extractor/unzek" "$@"
