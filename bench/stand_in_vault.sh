# Sourced by the benchmarks that run morvath against the stand-in vault:
# a private temporary directory $tmp, removed at exit together with every
# process whose pid is added to $pids, and start_vault.
tmp=$(mktemp -d)
chmod 700 "$tmp"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# start_vault VAULTSIM-ARGS...: vaultsim on loopback for the user bench, its
# requests logged to $tmp/requests, and a home $tmp/home whose configuration
# points at it; exports HOME and PASSWORD (random, never written to a file).
start_vault() {
  export VAULTSIM_PASSWORD="bench-$RANDOM$RANDOM"
  build/tools/vaultsim/vaultsim --ca-out "$tmp/ca.pem" --port-file "$tmp/port" --user bench \
    --request-log "$tmp/requests" --exit-with-parent "$@" >/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
  mkdir -m 700 "$tmp/home"
  cat >"$tmp/home/.morvath.yaml" <<YAML
cyberarkurl: https://127.0.0.1:$(cat "$tmp/port")
username: bench
cacert: $tmp/ca.pem
cache-dir: $tmp/home
YAML
  export HOME=$tmp/home PASSWORD=$VAULTSIM_PASSWORD
  unset VAULTSIM_PASSWORD
}
