#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Submits the study to Slurm: a job array with one task per run folder of
# runs.txt (task.sh), and a summing job (sum.sh) that waits for the whole
# array and starts only if every task ended with status 0; otherwise Slurm
# cancels it and no sum is made.
#   ./submit.sh                  every run of runs.txt
#   ./submit.sh --only 7,12-14   only these runs (their numbers in runs.txt),
#                                e.g. the failed ones, once mended
# The summing job always adds up every run of runs.txt, using the tables the
# earlier tasks left in the other run folders.
#
# Prints the two job ids. Logs go to logs/ beside this script:
# estados-ARRAYID_RUN.out for a task, estados-sum-JOBID.out for the summing job.
set -euo pipefail
recipe=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
. "$recipe/common.sh"
. "$recipe/settings.sh"

usage() {
    echo "usage: submit.sh [--only RUNS]    (RUNS like 7,12-14: numbers of runs in runs.txt)" >&2
    exit 2
}
only=
case $# in
    0) ;;
    2) [[ $1 == --only ]] || usage; only=$2 ;;
    *) usage ;;
esac

# Slurm reads a % in the logs' names and the jobs' folders as a pattern (%j
# the job's number), and a backslash turns every pattern off.
if [[ $recipe == *[%\\]* ]]; then
    echo "submit.sh: the study's folder $recipe holds a % or a backslash, which Slurm takes as part of a" \
        "file name pattern; copy the recipe to a folder without them. Nothing submitted" >&2
    exit 1
fi

take_settings "$TABLES" "$ESTADOS_PATH"

# Every run is checked now, not when its task starts: a missing folder or
# snapshot, or a folder listed twice (two tasks writing in one folder), is
# better found before anything is queued.
check_runs "$recipe/runs.txt" submit.sh || { echo "submit.sh: nothing submitted" >&2; exit 1; }
count=$(runs_in "$recipe/runs.txt" | wc -l)

if [[ -n $only ]]; then
    selected=$(expand_runs "$only" "$count") || exit 2
    array=$(sort -n -u <<<"$selected" | ranges_of)
else
    array=1-$count
fi

mkdir -p -- "$recipe/logs"
# The array is held until the summing job is queued behind it: a task that
# failed before that would make the dependency invalid at submission.
array_id=$(sbatch --parsable --hold --job-name=estados --array="$array" \
    --output="$recipe/logs/estados-%A_%a.out" \
    "$recipe/task.sh" "$recipe" "$estados" "${tables[@]}")
array_id=${array_id%%;*}
# --kill-on-invalid-dep: once a task has failed the dependency can never be
# met, and the summing job is cancelled instead of waiting in the queue.
if ! sum_id=$(sbatch --parsable --job-name=estados-sum \
    --dependency="afterok:$array_id" --kill-on-invalid-dep=yes \
    --output="$recipe/logs/estados-sum-%j.out" \
    "$recipe/sum.sh" "$recipe" "$estados" "${tables[@]}"); then
    scancel "$array_id" || true
    echo "submit.sh: the summing job was refused; array job $array_id cancelled, nothing runs" >&2
    exit 1
fi
sum_id=${sum_id%%;*}
if ! scontrol release "$array_id"; then
    echo "submit.sh: array job $array_id is held: release it with scontrol release $array_id" >&2
    exit 1
fi

echo "runs $array of $count into ${tables[*]}"
echo "array job: $array_id   (logs/estados-${array_id}_RUN.out)"
echo "summing job: $sum_id   (logs/estados-sum-$sum_id.out; sums in sums/)"
