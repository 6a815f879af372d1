#!/usr/bin/env bash
# The poster recipes for many machines, run for real: GNU parallel on local job slots, and a
# Slurm job array on a one-node cluster (controller and node on this machine, with its own
# munge key) started here. Both must give the bytes of the poster one process renders.
# A cluster that cannot be started is a failure, not a skip.
# usage: recipes_test.sh KORVO-RENDER SCRIPTS-FOLDER
set -euo pipefail
render=$1 scripts=$2
export KORVO_RENDER=$render
work=$(mktemp -d /tmp/korvo-recipes.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -S "$work/munge/munge.sock" ] && munged -s -S "$work/munge/munge.sock" >/dev/null 2>&1 || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/munge/*.log "$work"/run/*.out; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}
cd "$work"
mkdir run
args=(--size 2048 --aa 2)
"$render" "${args[@]}" --quiet -o whole.png || fail "the one-process poster"

# ---- GNU parallel on four local slots, five pieces ---------------------------------------
(cd run && "$scripts/poster-parallel" -j 4 5 parallel.png "${args[@]}") || fail "poster-parallel"
cmp whole.png run/parallel.png || fail "GNU parallel's poster differs from the one-process poster"
[ -z "$(ls run | grep piece)" ] || fail "poster-parallel left its pieces"

# ---- Slurm: munge, controller and node on this machine -----------------------------------
for tool in munged mungekey slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (Debian packages munge and slurm-wlm)"
done
mkdir -p munge state spool
chmod 755 munge
mungekey --create --keyfile="$work/munge/munge.key" || fail "no munge key"
munged --socket="$work/munge/munge.sock" --key-file="$work/munge/munge.key" --pid-file="$work/munge/munged.pid" \
  --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" || fail "munged did not start"

listening() {  # some socket listens on this TCP port
  awk '$4 == "0A" { split($2, a, ":"); print a[2] }' /proc/net/tcp /proc/net/tcp6 2>/dev/null |
    grep -qix "$(printf %04X "$1")"
}
port=0
for try in $(seq 1 50); do
  p=$((20000 + RANDOM % 20000))
  if ! listening "$p" && ! listening $((p + 1)); then port=$p; break; fi
done
[ "$port" -ne 0 ] || fail "no free ports"
host=$(hostname -s)
cat > slurm.conf <<CONF
ClusterName=korvotest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.sock
CredType=cred/munge
SlurmUser=$(id -un)
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=korvo Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -f "$SLURM_CONF" >"$work/slurmctld.out.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/slurmd.out.log" 2>&1 &
pids+=($!)
up=""
for try in $(seq 1 100); do
  if sinfo -h -o '%t' 2>/dev/null | grep -qx idle; then up=1; break; fi
  sleep 0.2
done
[ -n "$up" ] || fail "the one-node Slurm cluster did not come up"

(cd run && timeout 300 "$scripts/poster-slurm" --wait 4 slurm.png "${args[@]}") || fail "poster-slurm"
cmp whole.png run/slurm.png || fail "the Slurm job array's poster differs from the one-process poster"
echo "recipes: GNU parallel and Slurm posters equal the one-process poster"
