#!/usr/bin/env bash
# Builds unzek and extracts the sample archive into a fresh temporary folder.
set -euo pipefail
cd "$(dirname "$0")"
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S . -B build "${generator[@]}" >/dev/null
cmake --build build --target unzek -j "$(nproc)"
out=$(mktemp -d)
sample="$PWD/samples/DEMO.ZIP"
(cd "$out" && "$OLDPWD/build/src/extractor/unzek" "$sample")
echo
echo "Extracted into $out:"
ls -l --time-style=+%Y-%m-%d\ %H:%M "$out"
