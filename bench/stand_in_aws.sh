# Sourced by the benchmarks that run morvath against both stand-ins: what
# stand_in_vault.sh gives ($tmp, $pids, start_vault), and start_aws.
for b in src/morvath tools/vaultsim/vaultsim tools/awssim/awssim; do
  [ -x "build/$b" ] || { echo "missing build/$b: build it first" >&2; exit 1; }
done
source bench/stand_in_vault.sh

# start_aws AWSSIM-ARGS...: awssim on loopback with a random caller key, its
# requests logged to $tmp/aws-requests; exports the AWS_ variables that lead
# morvath to it with that key (never written to a file).
start_aws() {
  local key_id secret
  key_id="AKIA$(openssl rand -hex 8 | tr a-f A-F)"
  secret=$(openssl rand -base64 30)
  AWSSIM_ACCESS_KEY_ID="$key_id" AWSSIM_SECRET_ACCESS_KEY="$secret" build/tools/awssim/awssim \
    --ca-out "$tmp/aws-ca.pem" --request-log "$tmp/aws-requests" --exit-with-parent "$@" >"$tmp/aws-port" &
  pids+=($!)
  for _ in $(seq 600); do [ -s "$tmp/aws-port" ] && [ -s "$tmp/aws-ca.pem" ] && break; sleep 0.1; done
  export AWS_ACCESS_KEY_ID=$key_id AWS_SECRET_ACCESS_KEY=$secret AWS_CA_BUNDLE=$tmp/aws-ca.pem
  export AWS_ENDPOINT_URL="https://127.0.0.1:$(cat "$tmp/aws-port")"
}
