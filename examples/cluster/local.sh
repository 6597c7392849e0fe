#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# The same study on one workstation, without Slurm: task.sh for each run of
# runs.txt, JOBS at a time (xargs -P), each task's output in
# logs/local-RUN.out; then sum.sh, only if every task ended with status 0.
#   ./local.sh [-j JOBS] [--only RUNS]      (JOBS defaults to the number of CPUs)
# The CPUs are shared out among the tasks that run at once: each task's
# estados count reads with CPUS / min(JOBS, runs) workers, at least one, so
# that a single run is read on every CPU and many runs one CPU each.
# Exit status 0 when the sums were made; otherwise failed.sh lists the runs
# to mend and run again (./local.sh --only RUNS).
set -euo pipefail
recipe=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
. "$recipe/common.sh"
. "$recipe/settings.sh"

usage() {
    echo "usage: local.sh [-j JOBS] [--only RUNS]    (RUNS like 7,12-14: numbers of runs in runs.txt)" >&2
    exit 2
}
cpus=$(nproc 2>/dev/null || echo 2)
jobs=$cpus
only=
while (($# > 0)); do
    case $1 in
        -j)
            if (($# < 2)) || [[ ! $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi
            jobs=$2
            shift 2
            ;;
        --only) (($# >= 2)) || usage; only=$2; shift 2 ;;
        *) usage ;;
    esac
done

take_settings "$TABLES" "$ESTADOS_PATH"
check_runs "$recipe/runs.txt" local.sh || { echo "local.sh: nothing run" >&2; exit 1; }
count=$(runs_in "$recipe/runs.txt" | wc -l)
if [[ -n $only ]]; then
    selected=$(expand_runs "$only" "$count") || exit 2
else
    selected=$(seq 1 "$count")
fi

selected=$(sort -n -u <<<"$selected")
at_once=$(wc -l <<<"$selected")
((at_once < jobs)) || at_once=$jobs
workers=$((cpus / at_once > 1 ? cpus / at_once : 1))

mkdir -p -- "$recipe/logs"
status=0
# xargs appends one run number to each command: bash -c 'SCRIPT' bash
# RECIPE ARGUMENT... N runs task.sh --run N RECIPE ARGUMENT... into logs/local-N.out.
# shellcheck disable=SC2016  # expanded by the shell xargs starts
xargs -P "$jobs" -n 1 bash -c \
    'r=$1 n=${!#}; set -- "${@:2:$#-2}"; exec "$r/task.sh" --run "$n" "$@" >"$r/logs/local-$n.out" 2>&1' \
    bash "$recipe" --jobs "$workers" "$recipe" "$estados" "${tables[@]}" <<<"$selected" ||
    status=$?
if ((status != 0)); then
    echo "local.sh: a task failed (xargs status $status); nothing summed" >&2
    "$recipe/failed.sh" >&2 || true
    exit 1
fi
"$recipe/sum.sh" "$recipe" "$estados" "${tables[@]}"
