#!/usr/bin/env bash
# The poster recipes for many machines, run for real: GNU parallel on local job slots, and a
# Slurm job array on a one-node cluster (scripts/slurm-one-node: controller and node on this
# machine, with their own munge key) started here. Both must give the bytes of the poster one
# process renders, keep finished pieces when run again, and fail soon, naming the piece, when
# a piece fails. A cluster that cannot be started is a failure, not a skip.
# usage: recipes_test.sh KORVO-RENDER SCRIPTS-FOLDER
set -euo pipefail
render=$1 scripts=$2
export KORVO_RENDER=$render
work=$(mktemp -d /tmp/korvo-recipes.XXXXXX)
chmod 755 "$work"
cleanup() {
  "$scripts/slurm-one-node" stop "$work/cluster" >/dev/null 2>&1 || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/cluster/*.log "$work"/cluster/munge/*.log "$work"/run/*.out; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}
cd "$work"
mkdir run
args=(--size 2048 --aa 2)
"$render" "${args[@]}" --quiet -o whole.png || fail "the one-process poster"
# A renderer whose piece 2 fails, as a node that breaks would.
cat > failing <<SCRIPT
#!/usr/bin/env bash
case " \$* " in *" --tile 2/"*) echo "piece 2 breaks" >&2; exit 1 ;; esac
exec "$render" "\$@"
SCRIPT
chmod +x failing

# ---- GNU parallel on four local slots, five pieces ---------------------------------------
(cd run && KORVO_RENDER=$work/failing "$scripts/poster-parallel" -j 4 5 parallel.png "${args[@]}") 2>/dev/null &&
  fail "poster-parallel succeeded with a failing piece"
# Run again, the finished pieces are kept: one made read-only could not be written again.
[ -f run/parallel_piece_1.png ] || fail "poster-parallel did not keep the finished pieces"
chmod 444 run/parallel_piece_1.png
(cd run && "$scripts/poster-parallel" -j 4 5 parallel.png "${args[@]}") || fail "poster-parallel run again"
cmp whole.png run/parallel.png || fail "GNU parallel's poster differs from the one-process poster"
[ -z "$(ls run | grep piece)" ] || fail "poster-parallel left its pieces"

# ---- Slurm: munge, controller and node on this machine -----------------------------------
"$scripts/slurm-one-node" start "$work/cluster" > cluster.txt || fail "the one-node Slurm cluster did not come up"
export SLURM_CONF=$work/cluster/slurm.conf
(cd run && timeout 300 "$scripts/poster-slurm" --wait 4 slurm.png "${args[@]}") || fail "poster-slurm"
cmp whole.png run/slurm.png || fail "the Slurm job array's poster differs from the one-process poster"

# A failing piece: --wait returns within a minute, non-zero, naming the piece.
status=0
(cd run && KORVO_RENDER=$work/failing timeout 60 "$scripts/poster-slurm" --wait 4 broken.png "${args[@]}" 2> ../broken.log) ||
  status=$?
[ "$status" -ne 0 ] || fail "poster-slurm succeeded with a failing piece"
[ "$status" -ne 124 ] || fail "poster-slurm did not return within a minute of a failed piece"
grep -q "piece 2 of 4 failed" broken.log || fail "poster-slurm did not name the failed piece: $(cat broken.log)"
echo "recipes: GNU parallel and Slurm posters equal the one-process poster; failed pieces are named"
