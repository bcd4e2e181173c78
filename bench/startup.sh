#!/usr/bin/env bash
# Whole-process start-up cost of `morvath --version` against /bin/true and a
# minimal C++ program (which pays for loading the C++ runtime too): median
# wall time of many runs each, measured by hyperfine without a shell.
# Usage: bench/startup.sh [path/to/morvath] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/src/morvath}
runs=${2:-500}
[ -x "$binary" ] || { echo "no binary at $binary (build first: cmake --build build --target morvath)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine missing: run scripts/setup" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '#include <iostream>\nint main() { std::cout << "version\\n"; }\n' >"$tmp/minimal.cpp"
c++ -O2 "$tmp/minimal.cpp" -o "$tmp/minimal-c++"
mkdir "$tmp/home"  # --version reads no configuration; an empty HOME makes sure of it

HOME=$tmp/home hyperfine -N --style none --warmup 50 --runs "$runs" --export-json "$tmp/result.json" \
  "/bin/true" "$tmp/minimal-c++" "$binary --version" >/dev/null 2>&1 || { echo "hyperfine failed" >&2; exit 1; }
# Wall time suffers from other load on the machine; the minimum and the CPU time less so.
jq -r '.results[] | "\(.command | sub(".*/"; ""))\t\(.median * 1e6 | floor) us median\t\(.min * 1e6 | floor) us min\t\((.user + .system) * 1e6 | floor) us cpu (mean)"' \
  "$tmp/result.json"
jq -r '"morvath --version minus /bin/true: \((.results[2].median - .results[0].median) * 1e6 | floor) us median; minus minimal C++: \((.results[2].median - .results[1].median) * 1e6 | floor) us median"' \
  "$tmp/result.json"
