#!/usr/bin/env bash
# Submits a batch manifest (made by `kaleondat-cli plan`) to Slurm as one job array: one array
# task per manifest task, run as `kaleondat-cli run-task --manifest MANIFEST`, which takes its
# index from SLURM_ARRAY_TASK_ID.
#
#   scripts/cluster/slurm-array.sh MANIFEST [sbatch option]...
#
# What the nodes need:
#   - kaleondat-cli installed (the same version on every node: a manifest of another format
#     version is refused), or KALEONDAT_CLI set to its path on the nodes;
#   - the manifest, the source files and the output folder mounted under the same paths as on
#     the machine that ran `plan` (the manifest holds absolute paths and is the only thing the
#     tasks share: there is no server, no database, no lock);
#   - munge and slurmd as for any Slurm job.
#
# Settings (environment):
#   KD_CPUS_PER_TASK  CPUs per task, passed as --cpus-per-task; the task's codec threads follow
#                     it (default 2)
#   KD_ARRAY_LIMIT    at most this many tasks at once, the %LIMIT of --array (default 16)
#   KD_MAX_REQUEUE    how often a task that ended with 75 (retrying may help: output folder
#                     unreachable or full, interrupted) is queued again (default 3)
#   KALEONDAT_CLI     the program on the nodes (default: kaleondat-cli on their PATH)
# Extra arguments go to sbatch unchanged (--partition, --time, --output, ...).
#
# Prints the job id. Afterwards: `kaleondat-cli collect --manifest MANIFEST`.
set -euo pipefail

if [[ $# -lt 1 || ! -f $1 ]]; then
    echo "usage: $0 MANIFEST [sbatch option]..." >&2
    exit 2
fi
manifest=$(realpath "$1")
shift
# Task lines: every line after the version line.
tasks=$(($(grep -c . "$manifest") - 1))
if ((tasks < 1)); then
    echo "$0: $manifest has no tasks" >&2
    exit 2
fi
cpus=${KD_CPUS_PER_TASK:-2}
limit=${KD_ARRAY_LIMIT:-16}
requeues=${KD_MAX_REQUEUE:-3}
cli=${KALEONDAT_CLI:-kaleondat-cli}

# The batch script. Exit 75 asks Slurm to queue this array task again (scontrol requeue keeps its
# index; SLURM_RESTART_COUNT counts the attempts); any other status is the task's result.
exec sbatch --parsable --job-name=kaleondat --array="0-$((tasks - 1))%${limit}" \
    --cpus-per-task="$cpus" --ntasks=1 --requeue \
    --export=ALL,KD_MANIFEST="$manifest",KD_CLI="$cli",KD_MAX_REQUEUE="$requeues" "$@" <<'SCRIPT'
#!/usr/bin/env bash
status=0
"$KD_CLI" run-task --manifest "$KD_MANIFEST" || status=$?
if [[ $status -eq 75 && ${SLURM_RESTART_COUNT:-0} -lt $KD_MAX_REQUEUE ]]; then
    echo "task $SLURM_ARRAY_TASK_ID: retrying may help (attempt ${SLURM_RESTART_COUNT:-0}); requeued" >&2
    scontrol requeue "${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}"
fi
exit "$status"
SCRIPT
