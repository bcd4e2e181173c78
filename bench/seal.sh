#!/usr/bin/env bash
# `morvath seal --all` of an Organization of 1,000 member accounts on the
# stand-ins, every AWS answer held back by 50 ms as a distant region would,
# each account with a vault pair whose platforms define the seal's mark:
# wall time and requests per account at the default parallelism, beside an
# `audit --aws` of the same Organization in the same run (the ratio is what
# to compare across machines).
# Usage: bench/seal.sh [accounts] [latency ms]
#        (build first: cmake --build build --target morvath vaultsim awssim)
set -euo pipefail
cd "$(dirname "$0")/.."
accounts=${1:-1000}
latency=${2:-50}
source bench/stand_in_aws.sh

# The pairs of the accounts awssim --generate makes (numbered from 100000000000).
{
  printf '{"accounts":['
  for ((i = 0; i < accounts; i++)); do
    n=$((100000000000 + i))
    [ "$i" -eq 0 ] || printf ','
    for kind in 1 2; do
      [ "$kind" -eq 1 ] && platform=Halvorn-AWSWebConsole safe=AWS-Root || platform=Halvorn-AWS-MFA safe=AWS-Root-S
      [ "$kind" -eq 1 ] || printf ','
      printf '{"id":"%d_%d","name":"member-%d","address":"console.aws.amazon.com","userName":"root@%d.example",' \
        "$((i + 1))" "$kind" "$i" "$i"
      printf '"platformId":"%s","safeName":"%s","secretType":"password",' "$platform" "$safe"
      printf '"platformAccountProperties":{"AWSAccountId":"%d","AccountName":"Member %d"},' "$n" "$i"
      printf '"secretManagement":{"automaticManagementEnabled":false,"lastModifiedTime":0},"createdTime":0}'
    done
  done
  printf ']}'
} >"$tmp/vault.json"

start_vault --data "$tmp/vault.json" --max-requests 1000000 \
  --platform-property Halvorn-AWSWebConsole:RootSealed --platform-property Halvorn-AWS-MFA:RootSealed
start_aws --generate "$accounts" --latency "$latency"

run() {
  build/src/morvath "$@" >"$tmp/stdout" 2>"$tmp/stderr" || {
      echo "failed: morvath $*" >&2; grep -v "^[0-9]\{12\} " "$tmp/stdout" | tail -5 >&2; cat "$tmp/stderr" >&2; exit 1; }
}
timed() {
  : >"$tmp/aws-requests"
  : >"$tmp/requests"
  local start end
  start=$(date +%s.%N)
  run "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "$accounts member accounts, ${latency} ms per AWS answer, default parallelism"
audit=$(timed audit --aws)
audit_requests=$(wc -l <"$tmp/aws-requests")
seal=$(timed seal --all -y --results "$tmp/results.jsonl")
seal_requests=$(wc -l <"$tmp/aws-requests")
patches=$(grep -c '^PATCH ' "$tmp/requests" || true)
done_count=$(grep -c '"outcome":"done"' "$tmp/results.jsonl" || true)
printf '  audit --aws   %7.1f s  %6d AWS requests (%.1f per account)\n' "$audit" "$audit_requests" \
  "$(echo "$audit_requests / $accounts" | bc -l)"
printf '  seal --all    %7.1f s  %6d AWS requests (%.1f per account), %d vault PATCHes, %d accounts done\n' \
  "$seal" "$seal_requests" "$(echo "$seal_requests / $accounts" | bc -l)" "$patches" "$done_count"
printf '  ratio seal / audit: %.2f\n' "$(echo "$seal / $audit" | bc -l)"
echo "  AWS requests of the seal by action:"
sed -E 's/^([a-z]+ [A-Za-z]+).*/\1/' "$tmp/aws-requests" | sort | uniq -c | sort -rn | sed 's/^/    /'
