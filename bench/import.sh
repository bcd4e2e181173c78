#!/usr/bin/env bash
# A fleet import of N rows (default 1,000; each with a password and an MFA
# secret) against the stand-in vault on loopback, beside M unattended
# `onboard` runs (default 50), one account each, the way a fleet was taken
# over before: the requests the vault received per account and accounts per
# second of both. The rows' secrets are random and live only in a 0600 file
# in a private temporary directory.
# Usage: bench/import.sh [rows] [onboard-runs]   (build first: cmake --build build --target morvath vaultsim)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000}
runs=${2:-50}
binary=build/src/morvath
for tool in jq base32; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/setup" >&2; exit 1; }
done

source bench/stand_in_vault.sh
start_vault --generate 1 --max-requests $((6 * rows + 10 * runs + 100))
export SAFE=AWS-Root SESSIONIDLE=0

secret() { head -c 40 /dev/urandom | base32 -w0; }
password() { head -c 18 /dev/urandom | base64 -w0 | tr '+/' '-_'; }
umask 077
{
  echo "accountnum,accountname,rootacct,password,mfasecret"
  for i in $(seq "$rows"); do
    printf '%012d,Fleet-%d,root+%d@example.com,%s,%s\n' $((200000000000 + i)) "$i" "$i" "$(password)" "$(secret)"
  done
} >"$tmp/fleet.csv"

requests() { wc -l <"$tmp/requests"; }
now() { date +%s.%N; }
"$binary" list >/dev/null  # the cache onboard reads, as an operator's would be

before=$(requests)
start=$(now)
for i in $(seq "$runs"); do
  "$binary" onboard --nopause --rootacct "root+$i@example.org" --accountname "Single-$i" \
    --accountnum "$(printf '%012d' $((300000000000 + i)))" --accountpassword - --mfasecret - \
    >/dev/null <<<"$(password)
$(secret)"
done
onboard_seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
onboard_requests=$(($(requests) - before))

before=$(requests)
start=$(now)
"$binary" import "$tmp/fleet.csv" -y --results "$tmp/results.jsonl" >/dev/null
import_seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
import_requests=$(($(requests) - before))
done_rows=$(jq -s 'map(select(.outcome == "done")) | length' "$tmp/results.jsonl")

printf 'Accounts onboarded against vaultsim on loopback\n'
printf '  %-28s %9s %9s %14s %10s %14s\n' "" accounts requests "requests/acct" "wall s" "accounts/s"
printf '  %-28s %9d %9d %14.2f %10.2f %14.1f\n' "onboard --nopause, one each" "$runs" "$onboard_requests" \
  "$(awk -v r="$onboard_requests" -v n="$runs" 'BEGIN { print r / n }')" "$onboard_seconds" \
  "$(awk -v s="$onboard_seconds" -v n="$runs" 'BEGIN { print n / s }')"
printf '  %-28s %9d %9d %14.2f %10.2f %14.1f\n' "import, one file" "$done_rows" "$import_requests" \
  "$(awk -v r="$import_requests" -v n="$rows" 'BEGIN { print r / n }')" "$import_seconds" \
  "$(awk -v s="$import_seconds" -v n="$rows" 'BEGIN { print n / s }')"
