#!/usr/bin/env bash
# `morvath getpassword` served from the account cache against the stand-in
# vault on loopback: the requests one run sends (logon, retrieve, logoff on one
# connection) and its whole-process wall time (hyperfine, median of many runs),
# beside `morvath --version` for the cost of starting at all. The password
# goes to an Xvfb clipboard; the clearing helper is off (timeout 0).
# Usage: bench/getpassword.sh [runs]   (build first: cmake --build build --target morvath vaultsim)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100}
binary=build/src/morvath
for tool in hyperfine Xvfb xclip jq; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/setup" >&2; exit 1; }
done

source bench/stand_in_vault.sh
# Bounded: a run sends three requests, the warm-up and the listing a few more.
start_vault --generate 50 --max-requests $((3 * runs + 100))
echo 'clipboardtimeout: "0"' >>"$HOME/.morvath.yaml"
Xvfb :97 -screen 0 64x64x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
# Every run logs on and off: the cost of a run without a kept session.
export DISPLAY=:97 SAFE=AWS-Root SESSIONIDLE=0
"$binary" list >/dev/null
number=$(jq -r '.CacheObj.value[0].platformAccountProperties.AWSAccountId' "$tmp/home/.accounts.cache")
before=$(wc -l <"$tmp/requests")
"$binary" getpassword -s "$number" >/dev/null
echo "requests of one getpassword from the cache:"
tail -n +$((before + 1)) "$tmp/requests" | sed 's/ conn=\([0-9]*\).*/ (connection \1)/'

hyperfine -N --style none --warmup 5 --runs "$runs" --export-json "$tmp/result.json" \
  "$binary --version" "$binary getpassword -s $number" >/dev/null 2>&1 || { echo "hyperfine failed" >&2; exit 1; }
jq -r '.results[] | "\(.command | sub(".*/"; "") | sub(" -s .*"; ""))\t\(.median * 1e3 * 100 | floor / 100) ms median\t\(.min * 1e3 * 100 | floor / 100) ms min"' \
  "$tmp/result.json"
