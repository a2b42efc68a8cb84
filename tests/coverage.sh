#!/usr/bin/env bash
# Line coverage of src/ by the whole test suite. Builds with gcc's --coverage in
# build-coverage, runs every test there, and prints for each source file the lines run, the
# lines that can run and their share, sorted by file. What it makes stays in build-coverage.
# Needs g++ with its gcov, cmake and ninja (or make); GCOV names another gcov.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-coverage
gcov=${GCOV:-gcov}
jobs=$(nproc)
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

cmake -S . -B "$build" "${generator[@]}" -DZEK_COVERAGE=ON -DZEK_TESTS=ON \
    -DCMAKE_BUILD_TYPE=RelWithAsserts -DZEK_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
# The counts add up from run to run: start from none.
find "$build" -name '*.gcda' -delete
# The tests' temporary files go there too.
rm -rf "$build/tmp"
mkdir -p "$build/tmp"
status=0
TMPDIR="$build/tmp" ctest --test-dir "$build" -j "$jobs" --output-on-failure || status=$?
if [ "$status" -eq 0 ]; then
    rm -rf "$build/tmp"
fi

# One gcov run per compiled file, each in a folder of its own, so that a header's counts
# from one file never overwrite those from another. Sources outside the tree are left out.
report=$build/coverage
rm -rf "$report"
mkdir -p "$report"
count=0
while IFS= read -r -d '' notes; do
    count=$((count + 1))
    mkdir "$report/$count"
    (cd "$report/$count" &&
        "$gcov" --preserve-paths --relative-only --source-prefix "$root" "$notes" \
            >/dev/null 2>&1) || true
done < <(find "$build" -name '*.gcno' -print0)

# A line counts where any compiled file gives it code, and is run where any run reached it.
# Each .gcov file opens with its source's name on line 0.
find "$report" -name '*.gcov' -exec cat {} + | awk -F: -v unrun="$report/uncovered.txt" '
    $3 == "Source" && $2 + 0 == 0 { file = $4; sub(/^\.\//, "", file); next }
    file !~ /^src\// || NF < 3 { next }
    {
        hits = $1
        gsub(/[ *]/, "", hits)
        if (hits == "-" || hits == "") { next }
        line = file SUBSEP ($2 + 0)
        if (!(line in code)) {
            code[line] = 1
            lines[file]++
            text = $0
            sub(/^[^:]*:[^:]*:/, "", text)
            source[line] = text
        }
        if (hits ~ /^[0-9]+$/ && hits + 0 > 0 && !(line in run)) {
            run[line] = 1
            covered[file]++
        }
    }
    END {
        for (file in lines) {
            printf "%7d %7d %6.1f%%  %s\n", covered[file], lines[file],
                100 * covered[file] / lines[file], file
        }
        for (line in code) {
            if (!(line in run)) {
                split(line, at, SUBSEP)
                printf "%s:%d:%s\n", at[1], at[2], source[line] > unrun
            }
        }
    }' | LC_ALL=C sort -k4 >"$report/summary.txt"
if [ -f "$report/uncovered.txt" ]; then
    LC_ALL=C sort -t: -k1,1 -k2,2n -o "$report/uncovered.txt" "$report/uncovered.txt"
fi

echo
echo "== line coverage of src/ (lines run, lines with code, share)"
cat "$report/summary.txt"
awk '{ run += $1; all += $2 }
    END { if (all > 0) printf "%7d %7d %6.1f%%  all of src/\n", run, all, 100 * run / all }' \
    "$report/summary.txt"
echo "(the lines never run: $report/uncovered.txt)"
if [ "$status" -ne 0 ]; then
    echo "some tests failed: the figures are those of the tests that ran" >&2
fi
exit "$status"
