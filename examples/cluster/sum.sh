#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# The study's summing job: adds up each chosen table over every run of
# runs.txt with estados sum, and maps each sum with estados map.
#   sum.sh RECIPE_DIR ESTADOS TABLE...     (as submit.sh submits it, and local.sh runs it)
# ESTADOS is the full path of estados, TABLE one of perinc recinc recper recperinc.
#
# Every run must hold the mark estados.ok naming each TABLE, and the tables:
# a run whose task failed, or never ran, has no mark, and then nothing is
# summed. The sums (sums/TABLE.sal), maps (sums/TABLE.svg) and the list of the
# runs summed (sums/runs.txt) are made in a fresh folder beside sums/, which
# takes the place of sums/ only when all of them were made: sums/ always
# holds one whole set from one summing job, or what it held before.
#
# Options for your cluster (partition, account, time limit) go here, e.g.
##SBATCH --time=00:30:00
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
if (($# < 3)); then
    echo "usage: sum.sh RECIPE_DIR ESTADOS TABLE..." >&2
    exit 1
fi
recipe=$1 estados=$2
shift 2
. "$recipe/common.sh"

say() { printf 'estados-sum: %s\n' "$*"; }

# The list is read again now: it may have changed since the tasks ran.
if ! check_runs "$recipe/runs.txt" estados-sum; then
    say "nothing summed (sums/ unchanged)"
    exit 1
fi
mapfile -t runs < <(runs_in "$recipe/runs.txt")
missing=()
for ((k = 1; k <= ${#runs[@]}; k++)); do
    run=${runs[k - 1]}
    if [[ ! -f $run/estados.ok ]]; then
        missing+=("$k")
        say "run $k ($run): no estados.ok: its task failed, or has not run"
        continue
    fi
    for table; do
        if ! grep -qx -- "$table" "$run/estados.ok" || [[ ! -f $run/$table.sal ]]; then
            missing+=("$k")
            say "run $k ($run): no $table.sal from its last task"
            break
        fi
    done
done
if ((${#missing[@]} > 0)); then
    say "${#missing[@]} of ${#runs[@]} runs have no tables; nothing summed (sums/ unchanged)"
    again=$recipe/local.sh
    if [[ -n ${SLURM_JOB_ID-} ]]; then again=$recipe/submit.sh; fi
    say "once they are mended: $(printf '%q' "$again") --only $(printf '%s\n' "${missing[@]}" | ranges_of)"
    exit 1
fi

new=$recipe/.sums-new-${SLURM_JOB_ID:-$$}
old=$recipe/.sums-old-${SLURM_JOB_ID:-$$}
trap 'rm -rf -- "$new" "$old"' EXIT
trap 'say "stopped by the failure above (status $?); nothing summed, sums/ unchanged"' ERR
rm -rf -- "$new"
mkdir -- "$new"
for table; do
    "$estados" sum -o "$new/$table.sal" "${runs[@]/%//$table.sal}"
    # The map drawn from the runs' tables says in its title how many it sums.
    "$estados" map -o "$new/$table.svg" "${runs[@]/%//$table.sal}"
done
{
    echo "# runs summed by job ${SLURM_JOB_ID:-(none)} on $HOSTNAME, $(date -u '+%Y-%m-%d %H:%M:%S') UTC: $*"
    printf '%s\n' "${runs[@]}"
} >"$new/runs.txt"

trap - ERR
if [[ -e $recipe/sums ]]; then mv -- "$recipe/sums" "$old"; fi
if ! mv -- "$new" "$recipe/sums"; then
    if [[ -e $old ]]; then mv -- "$old" "$recipe/sums"; fi
    say "the new sums could not be moved to $recipe/sums; sums/ unchanged"
    exit 1
fi
say "${#runs[@]} runs summed into $recipe/sums: $*"
