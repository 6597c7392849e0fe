#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# One task of the study's job array: runs the chosen tools on the orbitas.sal
# of one run folder, run SLURM_ARRAY_TASK_ID of runs.txt.
#   task.sh RECIPE_DIR PROGRAM...              (as submit.sh submits it)
#   task.sh --run N RECIPE_DIR PROGRAM...      (without Slurm, as local.sh runs it)
# PROGRAM is the full path of perinc, recinc, recper or recperinc.
#
# The tools write their tables only where none exists, so they run in a fresh
# folder .estados-work inside the run folder, which links to the run's
# orbitas.sal. Only when every tool ended with status 0 are the tables moved
# into the run folder, replacing earlier ones, and the mark estados.ok written
# last. The run's earlier mark and tables are removed first: a run whose
# task failed holds neither, and the summing job refuses it.
#
# A tool that fails leaves its report and the line
#   estados: run N (FOLDER): TOOL ended with status S
# in the task's output, and the task ends with the tool's status; the tools
# after it are not run (they would read the same snapshot).
#
# Options for your cluster (partition, account, time limit) go here, e.g.
##SBATCH --time=02:00:00
##SBATCH --partition=short
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail

index=${SLURM_ARRAY_TASK_ID-}
if [[ ${1-} == --run ]]; then
    index=${2-}
    shift 2
fi
if (($# < 2)); then
    echo "usage: task.sh [--run N] RECIPE_DIR PROGRAM..." >&2
    exit 1
fi
recipe=$1
shift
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
# enter its run folder must not run the tools there.
if ! cd -- "$run"; then
    say "run $index ($run): cannot enter the run folder"
    exit 1
fi
say "run $index ($run): ${*##*/} on $HOSTNAME"
trap 'say "run $index ($run): stopped by a failure above (status $?)"' ERR
trap 'exit 143' TERM
trap 'exit 130' INT

work=.estados-work
rm -f -- estados.ok
for program; do rm -f -- "${program##*/}.sal"; done
rm -rf -- "$work"
mkdir -- "$work"
trap 'rm -rf -- "$run/$work"' EXIT
ln -s ../orbitas.sal "$work/orbitas.sal"

for program; do
    tool=${program##*/}
    status=0
    (cd -- "$work" && exec "$program") || status=$?
    if ((status != 0)); then
        say "run $index ($run): $tool ended with status $status"
        trap - ERR
        exit "$status"
    fi
done

for program; do
    tool=${program##*/}
    mv -f -- "$work/$tool.sal" "$tool.sal"
done
{
    echo "# tables made by job ${SLURM_JOB_ID:-(none)}, run $index, on $HOSTNAME, $(date -u '+%Y-%m-%d %H:%M:%S') UTC"
    for program; do echo "${program##*/}"; done
} >"$work/estados.ok"
mv -f -- "$work/estados.ok" estados.ok
say "run $index ($run): done"
