#!/usr/bin/env bash
# `morvath audit --aws` over an Organization of 1,000 member accounts on the
# stand-in, every answer held back by 50 ms as a distant region would:
# wall time of the whole audit and the requests it took, for each number of
# accounts in flight.
# Usage: bench/aws_audit.sh [accounts] [latency ms] [parallel...]
#        (build first: cmake --build build --target morvath vaultsim awssim)
set -euo pipefail
cd "$(dirname "$0")/.."
accounts=${1:-1000}
latency=${2:-50}
shift $(($# < 2 ? $# : 2))
parallels=("$@")
[ ${#parallels[@]} -gt 0 ] || parallels=(4)
source bench/stand_in_aws.sh
start_vault --generate 10 --max-requests 100000
start_aws --generate "$accounts" --latency "$latency"

echo "audit --aws: $accounts member accounts, ${latency} ms per answer"
for parallel in "${parallels[@]}"; do
  : >"$tmp/aws-requests"
  start=$(date +%s.%N)
  build/src/morvath audit --aws --aws-parallel "$parallel" >/dev/null 2>"$tmp/stderr" || {
      echo "failed:" >&2; cat "$tmp/stderr" >&2; exit 1; }
  end=$(date +%s.%N)
  printf '  --aws-parallel %-3s %7.1f s  %6d requests\n' "$parallel" "$(echo "$end - $start" | bc)" \
    "$(wc -l <"$tmp/aws-requests")"
done
