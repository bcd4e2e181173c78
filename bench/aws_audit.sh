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
build=build
for b in src/morvath tools/vaultsim/vaultsim tools/awssim/awssim; do
  [ -x "$build/$b" ] || { echo "missing $build/$b: build it first" >&2; exit 1; }
done

tmp=$(mktemp -d /tmp/morvath-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

password="bench-$(openssl rand -hex 12)"
VAULTSIM_PASSWORD="$password" "$build/tools/vaultsim/vaultsim" --generate 10 --user bench \
  --ca-out "$tmp/vault-ca.pem" --port-file "$tmp/vault-port" --max-requests 100000 >/dev/null &
pids+=($!)
key_id="AKIA$(openssl rand -hex 8 | tr a-f A-F)"
secret=$(openssl rand -base64 30)
AWSSIM_ACCESS_KEY_ID="$key_id" AWSSIM_SECRET_ACCESS_KEY="$secret" "$build/tools/awssim/awssim" \
  --generate "$accounts" --latency "$latency" --ca-out "$tmp/aws-ca.pem" --request-log "$tmp/requests.log" \
  >"$tmp/aws-port" &
pids+=($!)
for _ in $(seq 600); do [ -s "$tmp/vault-port" ] && [ -s "$tmp/aws-port" ] && [ -s "$tmp/aws-ca.pem" ] && break; sleep 0.1; done
mkdir "$tmp/home"
printf 'cyberarkurl: https://127.0.0.1:%s\nusername: bench\ncacert: %s\ncache-dir: %s\n' \
  "$(cat "$tmp/vault-port")" "$tmp/vault-ca.pem" "$tmp" >"$tmp/home/.morvath.yaml"

echo "audit --aws: $accounts member accounts, ${latency} ms per answer"
for parallel in "${parallels[@]}"; do
  : >"$tmp/requests.log"
  start=$(date +%s.%N)
  HOME="$tmp/home" PASSWORD="$password" AWS_ACCESS_KEY_ID="$key_id" AWS_SECRET_ACCESS_KEY="$secret" \
    AWS_ENDPOINT_URL="https://127.0.0.1:$(cat "$tmp/aws-port")" AWS_CA_BUNDLE="$tmp/aws-ca.pem" \
    "$build/src/morvath" audit --aws --aws-parallel "$parallel" >/dev/null 2>"$tmp/stderr" || {
      echo "failed:" >&2; cat "$tmp/stderr" >&2; exit 1; }
  end=$(date +%s.%N)
  printf '  --aws-parallel %-3s %7.1f s  %6d requests\n' "$parallel" "$(echo "$end - $start" | bc)" \
    "$(wc -l <"$tmp/requests.log")"
done
