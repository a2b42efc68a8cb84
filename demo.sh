#!/usr/bin/env bash
# Builds unzek and extracts the sample archive into a fresh temporary folder.
set -euo pipefail
cd "$(dirname "$0")"
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
# A build of the programs alone: the demo needs no test framework.
cmake -S . -B build-demo "${generator[@]}" -DZEK_TESTS=OFF >/dev/null
cmake --build build-demo --target unzek -j "$(nproc)"
out=$(mktemp -d)
sample="$PWD/samples/DEMO.ZIP"
(cd "$out" && "$OLDPWD/build-demo/src/extractor/unzek" "$sample")
echo
echo "Extracted into $out:"
ls -l --time-style=+%Y-%m-%d\ %H:%M "$out"
