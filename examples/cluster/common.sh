# shellcheck shell=bash
# Functions shared by the recipe's scripts; sourced, not run.

# The run folders listed in LIST, one a line, in their order: blank lines and
# lines starting with # are skipped, blanks around a folder name and a CR at
# the end of a line are dropped, and a relative folder is taken from the
# folder that holds LIST. A run's number is its position in this output.
runs_in() {
    local base
    base=$(cd -- "$(dirname -- "$1")" && pwd)
    BASE=$base awk '
        { sub(/\r$/, ""); sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "") }
        $0 == "" || /^#/ { next }
        { print (substr($0, 1, 1) == "/" ? $0 : ENVIRON["BASE"] "/" $0) }' "$1"
}

# The names a run's snapshot may have, in the order they are looked for: the
# first that is a file in the run folder is the one read. estados knows a
# compressed snapshot by its first bytes; the ending only lets it be found.
snapshot_names=(orbitas.sal orbitas.sal.gz orbitas.sal.zst orbitas.sal.xz)

# The name of RUN's snapshot, the first of snapshot_names that is a file in
# the folder RUN; status 1, and no output, when none is.
#   snapshot_of RUN
snapshot_of() {
    local name
    for name in "${snapshot_names[@]}"; do
        if [[ -f $1/$name ]]; then
            echo "$name"
            return 0
        fi
    done
    return 1
}

# Checks every run of LIST: its folder exists, holds a snapshot (one of
# snapshot_names) and is not listed twice (two tasks would write in one
# folder, and its tables would be summed twice). A line on standard error,
# prefixed by WHO, for each run that fails; status 1 if any does or the list
# is empty.
#   check_runs LIST WHO
check_runs() {
    local list=$1 who=$2 run real k=0 problems=0
    local -A first_of=()
    while IFS= read -r run; do
        k=$((k + 1))
        if ! real=$(cd -- "$run" 2>/dev/null && pwd -P); then
            echo "$who: run $k: no folder $run" >&2
            problems=1
        elif [[ -n ${first_of[$real]-} ]]; then
            echo "$who: run $k: $run is run ${first_of[$real]} again" >&2
            problems=1
        else
            first_of[$real]=$k
            if ! snapshot_of "$run" >/dev/null; then
                echo "$who: run $k: no snapshot in $run (none of ${snapshot_names[*]})" >&2
                problems=1
            fi
        fi
    done < <(runs_in "$list")
    if ((k == 0)); then
        echo "$who: runs.txt lists no run folder" >&2
        return 1
    fi
    return $problems
}

# The numbers of the runs in WANTED ("7", "3,9-12"), one a line, when each lies
# between 1 and COUNT; a line on standard error and status 1 otherwise.
#   expand_runs WANTED COUNT
expand_runs() {
    local wanted=$1 count=$2 item first last k
    local -a items
    if [[ ! $wanted =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; then
        echo "runs '$wanted': expected numbers and ranges apart by commas, e.g. 7,12-14" >&2
        return 1
    fi
    IFS=, read -r -a items <<<"$wanted"
    for item in "${items[@]}"; do
        first=$((10#${item%-*})) last=$((10#${item#*-}))
        if ((first < 1 || last > count || first > last)); then
            echo "runs '$wanted': $item is not within 1-$count (the runs of the list)" >&2
            return 1
        fi
        for ((k = first; k <= last; k++)); do echo "$k"; done
    done
}

# Run numbers, one a line and in increasing order, written as short ranges:
# 3 4 5 9 gives 3-5,9.
ranges_of() {
    awk 'function flush() { out = out (out == "" ? "" : ",") first (last > first ? "-" last : "") }
         NR == 1 { first = last = $1; next }
         $1 == last + 1 { last = $1; next }
         { flush(); first = last = $1 }
         END { if (NR) { flush(); print out } }'
}

# Sets `tables` to the tables named in TABLES (settings.sh), checked, and
# `estados` to the full path of estados, looked up in SEARCH (folders apart by
# ':') and then in PATH; a line on standard error and exit status 1 for a
# table that is unknown or named twice, or for no estados.
#   take_settings TABLES SEARCH
take_settings() {
    local table
    local -a seen=()
    read -r -a tables <<<"$1"
    if ((${#tables[@]} == 0)); then
        echo "settings.sh: TABLES names no table" >&2
        exit 1
    fi
    for table in "${tables[@]}"; do
        case $table in
            perinc | recinc | recper | recperinc) ;;
            *) echo "settings.sh: TABLES: '$table' is none of perinc recinc recper recperinc" >&2; exit 1 ;;
        esac
        case " ${seen[*]} " in
            *" $table "*) echo "settings.sh: TABLES names $table twice" >&2; exit 1 ;;
        esac
        seen+=("$table")
    done
    # shellcheck disable=SC2034 # read by the script that sources this file
    estados=$(find_estados "$2") || exit 1
}

# The full path of estados, looked up in SEARCH (folders apart by ':') and
# then in PATH; a line on standard error and status 1 when it is not found.
#   find_estados SEARCH
find_estados() {
    local path
    if ! path=$(PATH=${1:+$1:}$PATH command -v -- estados) || [[ ! -f $path || ! -x $path ]]; then
        echo "estados: no such program in ESTADOS_PATH (settings.sh) nor in PATH" >&2
        return 1
    fi
    echo "$(cd -- "$(dirname -- "$path")" && pwd)/${path##*/}"
}
