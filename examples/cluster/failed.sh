#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Lists the runs of runs.txt that have no good tables: no estados.ok mark from
# a task that ended well, or one that does not name every table of TABLES.
# For each, its number and folder, the last lines of its newest log (for a
# snapshot that does not read, estados' line with the place, FILE:LINE:COLUMN,
# of the bad record), and the estados check command that reads the run's
# snapshot again and tells where it is bad; then the command that submits
# only those runs again.
#   ./failed.sh
# Exit status 0 when every run has its tables, 1 when some are listed.
# A run whose task is still queued or running has no mark yet either.
set -euo pipefail
recipe=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
. "$recipe/common.sh"
. "$recipe/settings.sh"
read -r -a tables <<<"$TABLES"
# The estados the jobs are given, for the check command; its name alone
# when it is not found here.
estados=$(find_estados "$ESTADOS_PATH" 2>/dev/null) || estados=estados

mapfile -t runs < <(runs_in "$recipe/runs.txt")
failed=()
for ((k = 1; k <= ${#runs[@]}; k++)); do
    run=${runs[k - 1]}
    good=1
    if [[ -f $run/estados.ok ]]; then
        for table in "${tables[@]}"; do
            if ! grep -qx -- "$table" "$run/estados.ok" || [[ ! -f $run/$table.sal ]]; then good=0; fi
        done
    else
        good=0
    fi
    ((good)) && continue
    failed+=("$k")
    echo "run $k: $run"
    # The newest log of this run, from Slurm (estados-ARRAYID_RUN.out) or
    # from local.sh (local-RUN.out).
    log=
    for candidate in "$recipe/logs/estados-"*"_$k.out" "$recipe/logs/local-$k.out"; do
        if [[ -f $candidate && ( -z $log || $candidate -nt $log ) ]]; then log=$candidate; fi
    done
    if [[ -n $log ]]; then
        # Its last lines but the task's first, which tells what it ran: after
        # a failed count, estados' own line and the task's status line.
        echo "    ${log#"$recipe/"}:"
        { grep -v -E '^estados: run [0-9]+ \(.*\): estados count .*, on [^ ]*$' -- "$log" || true; } |
            tail -n 3 | sed 's/^/      /'
    else
        echo "    no log: its task has not run"
    fi
    if snapshot=$(snapshot_of "$run"); then
        echo "    to read its snapshot again and see where it is bad: $(printf '%q' "$estados") check $(printf '%q' "$run/$snapshot")"
    else
        echo "    no snapshot in its folder (none of ${snapshot_names[*]})"
    fi
done

if ((${#failed[@]} == 0)); then
    echo "all ${#runs[@]} runs have their tables"
    exit 0
fi
if command -v squeue >/dev/null && queued=$(squeue --me -h -n estados,estados-sum -o '%i %j %T' 2>/dev/null) && [[ -n $queued ]]; then
    echo "jobs named estados or estados-sum still queued or running (their runs have no mark yet):"
    while IFS= read -r line; do echo "    $line"; done <<<"$queued"
fi
rerun=$(printf '%s\n' "${failed[@]}" | ranges_of)
echo "${#failed[@]} of ${#runs[@]} runs have no tables. Mend them, then run only them again:"
echo "    $(printf '%q' "$recipe/submit.sh") --only $rerun"
echo "or, without Slurm:"
echo "    $(printf '%q' "$recipe/local.sh") --only $rerun"
exit 1
