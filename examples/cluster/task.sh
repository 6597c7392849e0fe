#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# One task of the study's job array: counts the snapshot of one run folder,
# run SLURM_ARRAY_TASK_ID of runs.txt, into the chosen tables with one
# estados count, which reads it once.
#   task.sh RECIPE_DIR ESTADOS TABLE...                       (as submit.sh submits it)
#   task.sh --run N [--jobs W] RECIPE_DIR ESTADOS TABLE...    (without Slurm, as local.sh runs it)
# ESTADOS is the full path of estados, TABLE one of perinc recinc recper recperinc.
#
# The snapshot is the first of orbitas.sal, orbitas.sal.gz, orbitas.sal.zst
# and orbitas.sal.xz that is a file in the run folder; estados knows a
# compressed one by its first bytes. The reader's workers (--jobs) are W, or
# else the CPUs Slurm gives the task (SLURM_CPUS_PER_TASK, from
# --cpus-per-task below), or else estados' own default: every core the task
# may run on.
#
# estados count writes the tables into a fresh folder .estados-work inside
# the run folder. Only when it ended with status 0 are they moved into the
# run folder, replacing earlier ones, and the mark estados.ok written last.
# The run's earlier mark and tables are removed first: a run whose task
# failed holds neither, and the summing job refuses it.
#
# When estados count fails, its one line (for a bad record the place,
#   estados: FILE:LINE:COLUMN: REASON (block N from line L, body record K))
# and then the line
#   estados: run N (FOLDER): estados count ended with status S
# are in the task's output, and the task ends with estados' status.
#
# Options for your cluster (partition, account, time limit) go here, e.g.
##SBATCH --time=02:00:00
##SBATCH --partition=short
#SBATCH --ntasks=1
# The cores each run is read with: set it to what suits your cluster's nodes
# and your snapshots' sizes (a worker needs about 20 MiB). More cores make a
# large snapshot read sooner; for many small runs, fewer cores let more runs
# go at once.
#SBATCH --cpus-per-task=4
set -euo pipefail

index=${SLURM_ARRAY_TASK_ID-}
jobs=${SLURM_CPUS_PER_TASK-}
while (($# > 0)); do
    case $1 in
        --run) index=${2-}; shift 2 || break ;;
        --jobs) jobs=${2-}; shift 2 || break ;;
        *) break ;;
    esac
done
if (($# < 3)); then
    echo "usage: task.sh [--run N] [--jobs W] RECIPE_DIR ESTADOS TABLE..." >&2
    exit 1
fi
recipe=$1 estados=$2
shift 2
. "$recipe/common.sh"

say() { printf 'estados: %s\n' "$*"; }

if [[ ! $index =~ ^[1-9][0-9]*$ ]]; then
    say "no run number (not an array task, and no --run N)"
    exit 1
fi
run=$(runs_in "$recipe/runs.txt" | sed -n "${index}p")
if [[ -z $run ]]; then
    say "run $index: runs.txt lists fewer runs"
    exit 1
fi
# The job starts in the folder it was submitted from: a task that cannot
# enter its run folder must not write there.
if ! cd -- "$run"; then
    say "run $index ($run): cannot enter the run folder"
    exit 1
fi
if ! snapshot=$(snapshot_of .); then
    say "run $index ($run): no snapshot in the run folder (none of ${snapshot_names[*]})"
    exit 1
fi
# estados takes from 1 to 1024 workers.
options=()
if [[ $jobs =~ ^[0-9]+$ ]] && ((10#$jobs >= 1)); then
    options=(--jobs "$((10#$jobs > 1024 ? 1024 : 10#$jobs))")
fi
list=$(IFS=,; echo "$*")
say "run $index ($run): estados count ${options[*]:+${options[*]} }--tables $list $snapshot, on $HOSTNAME"
trap 'say "run $index ($run): stopped by a failure above (status $?)"' ERR
trap 'exit 143' TERM
trap 'exit 130' INT

work=.estados-work
rm -f -- estados.ok
for table; do rm -f -- "$table.sal"; done
rm -rf -- "$work"
mkdir -- "$work"
trap 'rm -rf -- "$run/$work"' EXIT

# The snapshot and the folder by their full paths (never taken for an
# option: they start with /), so that estados' line names the file wherever
# the log is read.
status=0
"$estados" count "${options[@]}" --tables "$list" -o "$run/$work" "$run/$snapshot" || status=$?
if ((status != 0)); then
    say "run $index ($run): estados count ended with status $status"
    trap - ERR
    exit "$status"
fi

for table; do
    mv -f -- "$work/$table.sal" "$table.sal"
done
{
    echo "# tables of $snapshot made by job ${SLURM_JOB_ID:-(none)}, run $index, on $HOSTNAME, $(date -u '+%Y-%m-%d %H:%M:%S') UTC"
    printf '%s\n' "$@"
} >"$work/estados.ok"
mv -f -- "$work/estados.ok" estados.ok
say "run $index ($run): done"
