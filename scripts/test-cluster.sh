#!/usr/bin/env bash
# A one-node Slurm cluster on this machine running a six-task batch through
# scripts/cluster/slurm-array.sh, with one task made to fail with 75 (retrying may help) once:
# its output folder is read-only at the first attempt and made writable after it. Checks that
# `kaleondat-cli collect` reports every task done and that the outputs are the ones
# `kaleondat-cli convert` makes from the same files with the same options.
#
# Not part of ./test.sh: it starts daemons and needs root (slurmd, a read-only bind mount).
# Debian's slurm-wlm and munge are installed by this script with apt when they are missing, and
# only here (scripts/install-deps.sh does not bring them: nothing else needs them). Everything
# else lives in a temporary folder (slurm.conf, munge key and socket, state, logs); every daemon
# this script starts is stopped by its process id at the end, also on failure. KD_KEEP=1 keeps
# the folder for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cli=${KALEONDAT_CLI:-$repo/build/release/src/app/kaleondat-cli}
maker=$repo/build/release/tests/fixtures/kd-make-fixture
if [[ ! -x $cli || ! -x $maker ]]; then
    scripts/build.sh release
fi
if [[ $EUID -ne 0 ]]; then
    echo "test-cluster.sh: needs root (slurmd and the read-only mount)" >&2
    exit 2
fi

if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null ||
    ! command -v sbatch >/dev/null || ! command -v munged >/dev/null; then
    echo "== installing slurm-wlm and munge (apt)"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge
fi

work=$(mktemp -d /tmp/kd-cluster.XXXXXX)
chmod 755 "$work"
pids=()
mounted=""
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    [[ -n $mounted ]] && umount "$mounted" 2>/dev/null || true
    if [[ ${KD_KEEP:-0} == 1 ]]; then
        echo "kept: $work"
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
fail() {
    echo "test-cluster.sh: FAILED: $*" >&2
    for log in "$work"/daemons.log "$work"/logs/*.out; do
        [[ -f $log ]] && tail -n 20 "$log" >&2
    done
    exit 1
}

# ---- munge, with a key and a socket of its own -------------------------------------------------
mkdir -m 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
    --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
    --seed-file="$work/munge/munged.seed" 2>>"$work/daemons.log" &
pids+=($!)
for _ in $(seq 50); do
    munge --socket="$socket" -n >/dev/null 2>&1 && break
    sleep 0.2
done
munge --socket="$socket" -n >/dev/null || fail "munged did not start"

# ---- slurmctld and slurmd on localhost ---------------------------------------------------------
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool" "$work/logs"
cat >"$work/slurm.conf" <<CONF
ClusterName=kdtest
SlurmctldHost=$host
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
JobRequeue=1
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" 2>>"$work/daemons.log" &
pids+=($!)
sleep 1
slurmd -D -f "$SLURM_CONF" 2>>"$work/daemons.log" &
pids+=($!)
for _ in $(seq 60); do
    state=$(sinfo -h -N -o %T 2>/dev/null | head -n 1 || true)
    [[ $state == idle* ]] && break
    sleep 1
done
[[ $state == idle* ]] || fail "the node did not come up (state: ${state:-none})"
echo "== one-node Slurm up on $host ($cpus CPUs)"

# ---- the batch: five files into out/, one into the folder that is read-only at first --------
mkdir -p "$work/src" "$work/out" "$work/late" "$work/ref/out" "$work/ref/late"
for i in 1 2 3 4 5 6; do
    "$maker" --dat 3 "$work/src/tape$i.DAT" >/dev/null
done
export HOME=$work/home KALEONDAT_CONFIG_DIR=$work/config
"$cli" plan --format 501 --output-dir "$work/out" "$work"/src/tape{1..5}.DAT \
    >"$work/part1.tsv" 2>"$work/plan.log" || fail "plan"
"$cli" plan --format 501 --output-dir "$work/late" "$work/src/tape6.DAT" \
    >"$work/part2.tsv" 2>>"$work/plan.log" || fail "plan"
# One manifest of six: the second plan's task is numbered on.
{
    cat "$work/part1.tsv"
    tail -n +2 "$work/part2.tsv" | awk -F'\t' -v OFS='\t' '{ $1 = $1 + 5; print }'
} >"$work/batch.tsv"
mount --bind "$work/late" "$work/late"
mounted=$work/late
mount -o remount,bind,ro "$work/late"
touch "$work/late/probe" 2>/dev/null && fail "the bind mount is not read-only"

export KALEONDAT_CLI=$cli KD_CPUS_PER_TASK=1 KD_ARRAY_LIMIT=2
job=$(scripts/cluster/slurm-array.sh "$work/batch.tsv" --output="$work/logs/%A_%a.out" \
    --open-mode=append)
echo "== submitted array job $job"

# The read-only folder is made writable once its task has been requeued.
for _ in $(seq 240); do
    if [[ -n $mounted ]] && grep -qs "requeued" "$work/logs/${job}_5.out"; then
        umount "$mounted"
        mounted=""
        echo "== task 5 failed with 75 and was requeued; its folder is writable now"
    fi
    left=$(squeue -h -j "$job" 2>/dev/null | wc -l)
    [[ $left -eq 0 && -z $mounted ]] && break
    sleep 1
done
[[ -z $mounted ]] || fail "task 5 was never requeued"
[[ $left -eq 0 ]] || fail "the array did not finish: $(squeue -h -j "$job")"

echo "== collect"
"$cli" collect --manifest "$work/batch.tsv" || fail "collect reports tasks not done"

# ---- the same files through convert ---------------------------------------------------------
"$cli" convert --format 501 --output-dir "$work/ref/out" "$work"/src/tape{1..5}.DAT \
    >/dev/null 2>&1 || fail "convert"
"$cli" convert --format 501 --output-dir "$work/ref/late" "$work/src/tape6.DAT" \
    >/dev/null 2>&1 || fail "convert"
same=0
for folder in out late; do
    for ref in "$work/ref/$folder"/*; do
        name=$(basename "$ref")
        mine=$work/$folder/$name
        [[ -f $mine ]] || fail "convert wrote $folder/$name, the cluster did not"
        if cmp -s "$ref" "$mine"; then
            same=$((same + 1))
        else
            # Other thread counts may give other bytes; the streams and the length must agree.
            a=$("$cli" probe "$ref" | grep -E "Duration|Stream" || true)
            b=$("$cli" probe "$mine" | grep -E "Duration|Stream" || true)
            [[ $a == "$b" ]] || fail "$folder/$name differs from convert's in its streams"
        fi
    done
done
[[ $(ls "$work/out" "$work/late" | grep -c avi) -eq 6 ]] || fail "not six outputs"
echo "== threads: $(grep -ho 'codec threads: [^$]*' "$work"/logs/*.out | sort | uniq -c | tr -s ' ')"
echo "== requeues: $(grep -l requeued "$work"/logs/*.out | wc -l) task(s)"
echo "test-cluster.sh: PASSED (6 tasks done; $same of 6 outputs byte-equal to convert's)"
