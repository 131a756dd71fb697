#!/usr/bin/env bash
# Runs a batch manifest (made by `kaleondat-cli plan`) with GNU parallel over SSH: every task
# once, on whichever host has a free slot, retried elsewhere when it fails.
#
#   scripts/cluster/parallel-ssh.sh MANIFEST HOSTS
#
# HOSTS is a GNU parallel --sshloginfile: one host a line, "N/user@host" for N tasks at once
# there, ":" for this machine. GNU parallel gives each task its number in PARALLEL_SEQ (from 1),
# and run-task takes the index from it.
#
# What the hosts need:
#   - kaleondat-cli on their PATH (the same version everywhere), or KALEONDAT_CLI set;
#   - the manifest, the source files and the output folder mounted under the same paths as on
#     the machine that ran `plan` (the manifest is the only coordination; nothing else is copied);
#   - SSH login without a password from this machine, and GNU parallel here (Debian: parallel).
#
# Settings (environment): KD_RETRIES (default 3) attempts per task; KD_JOBLOG (default
# MANIFEST.joblog) the joblog, which also lets a second run with KD_RESUME=1 skip what succeeded.
# A task that fails for good makes the exit status non-zero; `kaleondat-cli collect --manifest
# MANIFEST` then says which ones.
set -euo pipefail

if [[ $# -ne 2 || ! -f $1 || ! -f $2 ]]; then
    echo "usage: $0 MANIFEST HOSTS" >&2
    exit 2
fi
manifest=$(realpath "$1")
hosts=$(realpath "$2")
tasks=$(($(grep -c . "$manifest") - 1))
cli=${KALEONDAT_CLI:-kaleondat-cli}
joblog=${KD_JOBLOG:-$manifest.joblog}
resume=()
[[ ${KD_RESUME:-0} == 1 ]] && resume=(--resume-failed)

# -N0: no argument is appended; the sequence 1..N only numbers the jobs (PARALLEL_SEQ, which
# GNU parallel sets on the remote side too). Every failure is retried: for status 1 (bad input)
# that costs one more probe of a broken file, while 75 (folder unreachable or full, interrupted)
# may well pass on another host or a little later.
seq "$tasks" | parallel --will-cite -N0 --sshloginfile "$hosts" --retries "${KD_RETRIES:-3}" \
    --joblog "$joblog" "${resume[@]}" --tag \
    "$cli" run-task --manifest "'$manifest'"
