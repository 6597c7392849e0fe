#!/usr/bin/env bash
# Times the four grid tools on one large snapshot file, next to `wc -l` on the
# same file as the floor any line-by-line reader has to beat, and next to the
# peer: the loop a user would write by hand for the same table
# (bench/peer/perinc_fromchars.cpp: read(), split on blanks, from_chars on
# a, e and i, nothing else checked), built here with the same optimisation as
# the tools. For the comma and semicolon layouts the peer also splits on those;
# a layout the peer cannot read (one value a line, the hostile mix) has no
# peer row. The table gives each program's time over wc -l's and the peer's.
#
# Beside them run the multi-threaded peers of bench/peers, DuckDB and Polars
# under Node.js, each with all the machine's threads (rows duckdb, duckdb-any,
# polars) and with one (duckdb@1t, ...): duckdb-any (each line split on runs
# of blanks) on the layouts of blank-separated columns, duckdb and polars
# (blank-delimited CSV) on those meant to have single blanks. A script that
# fails on a layout, or prints no table, has no row. Each round their tables
# are checked against the perinc.sal perinc wrote in it, and the table counts
# the cells that differ. They need node and npm, and the npm registry on first
# use: the packages are installed into a folder beside the data files and
# reused by later runs. --no-peers leaves them out.
#
# usage: bench/whole_file_bench.sh [--size 1G] [--style STYLE|all] [--crlf] [--runs 5]
#                                  [--build-dir build/release] [--data-dir DIR]
#                                  [--compare-build LABEL=DIR]... [--no-peers]
#
# STYLE is one of the generator's layouts (long, short, moving, shortest,
# shortest-comma, shortest-semicolon, column, fortran-e, fortran-d, fortran-f,
# fortran-g, numpy, hostile); "all" runs every
# layout in turn, one table each. --crlf gives the files CR LF line ends.
# Each --compare-build adds another build's tools, timed in the same rounds
# right after the main build's (rows "perinc@LABEL", ...), so that two builds
# are compared under the same drift of the machine's speed.
#
# The data file lives outside the repository and is reused by later runs with
# the same size and style, because generating a gigabyte costs more than timing it.
set -euo pipefail

repo_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)

size=1G
style=long
runs=5
build_dir="$repo_root/build/release"
data_dir="${TMPDIR:-/tmp}/estados-bench"
# Fixed so that a reused file and a regenerated one hold the same bytes.
seed=1
tools=(perinc recinc recper recperinc)
all_styles=(long short moving shortest shortest-comma shortest-semicolon column fortran-e fortran-d fortran-f fortran-g numpy hostile)
crlf=
compare_labels=()
compare_dirs=()
peers=yes

usage() {
    echo "usage: $0 [--size 1G] [--style STYLE|all] [--crlf] [--runs 5] [--build-dir build/release] [--data-dir DIR]" \
        "[--compare-build LABEL=DIR]... [--no-peers]" >&2
    echo "styles: ${all_styles[*]}" >&2
    exit 2
}

fail() {
    echo "whole_file_bench: $*" >&2
    exit 1
}

while (($# > 0)); do
    case "$1" in
        --size | --style | --runs | --build-dir | --data-dir)
            (($# >= 2)) || usage
            case "$1" in
                --size) size=$2 ;;
                --style) style=$2 ;;
                --runs) runs=$2 ;;
                --build-dir) build_dir=$2 ;;
                --data-dir) data_dir=$2 ;;
            esac
            shift 2
            ;;
        --crlf)
            crlf=--crlf
            shift
            ;;
        --no-peers)
            peers=
            shift
            ;;
        --compare-build)
            (($# >= 2)) || usage
            [[ $2 == ?*=?* ]] || usage
            compare_labels+=("${2%%=*}")
            compare_dirs+=("${2#*=}")
            shift 2
            ;;
        -h | --help) usage ;;
        *) usage ;;
    esac
done

[[ $size =~ ^[0-9]+[KMGkmg]?$ ]] || usage
styles=("$style")
[[ $style == all ]] && styles=("${all_styles[@]}")
for one in "${styles[@]}"; do
    [[ " ${all_styles[*]} " == *" $one "* ]] || usage
done
[[ $runs =~ ^[0-9]+$ ]] || usage
runs=$((10#$runs))
((runs >= 1)) || usage
[[ -n ${EPOCHREALTIME:-} ]] || fail "needs bash 5 or later (for EPOCHREALTIME)"

# The tools run from scratch directories, so every path must be absolute.
absolute() {
    if [[ $1 == /* ]]; then echo "$1"; else echo "$PWD/$1"; fi
}
build_dir=$(absolute "$build_dir")
data_dir=$(absolute "$data_dir")
for k in "${!compare_dirs[@]}"; do
    compare_dirs[k]=$(absolute "${compare_dirs[k]}")
done

missing_binary() {
    fail "$1 is missing; build it with: cmake --preset release && cmake --build --preset release" \
        "(or pass --build-dir)"
}
for dir in "$build_dir" "${compare_dirs[@]}"; do
    for tool in "${tools[@]}"; do
        [[ -x $dir/auxiliares/analisis/estados/$tool ]] || missing_binary "$dir/auxiliares/analisis/estados/$tool"
    done
done
[[ -x /usr/bin/time ]] || fail "/usr/bin/time is needed for the peak memory figures (Debian package time)"
cxx=${CXX:-g++}
command -v "$cxx" >/dev/null || fail "no C++ compiler ($cxx) to build the peer; set CXX"

scratch_root=$(mktemp -d "${TMPDIR:-/tmp}/estados-bench-run.XXXXXX")
partial_file=
cleanup() {
    rm -rf -- "$scratch_root"
    if [[ -n $partial_file ]]; then rm -f -- "$partial_file"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The peer, as the tools' Release build is optimised.
peer_dir="$scratch_root/peer"
mkdir -p -- "$peer_dir"
"$cxx" -std=c++20 -O3 -DNDEBUG -o "$peer_dir/peer" "$repo_root/bench/peer/perinc_fromchars.cpp"
"$cxx" -std=c++20 -O3 -DNDEBUG -DPEER_SPLITS_ON_SEPARATORS=1 -o "$peer_dir/peer-separators" \
    "$repo_root/bench/peer/perinc_fromchars.cpp"

# The multi-threaded peers' npm packages, installed once into a folder beside
# the data files (npm writes node_modules and a lock file where it runs, which
# must not be the repository) and reused while package.json stays the same.
# Without node, npm or the registry the tables have no such rows.
node_peers=
install_node_peers() {
    local home="$data_dir/peers-node"
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        echo "whole_file_bench: node and npm are needed for the DuckDB and Polars rows: no such rows" >&2
        return
    fi
    mkdir -p -- "$home"
    cp -- "$repo_root"/bench/peers/package.json "$repo_root"/bench/peers/*.mjs "$repo_root"/bench/peers/*.js "$home/"
    # The stamp is package.json as it was when npm install last succeeded.
    if ! cmp -s -- "$home/package.json" "$home/installed-package.json"; then
        echo "installing the DuckDB and Polars packages into $home (npm install) ..." >&2
        rm -f -- "$home/installed-package.json"
        if ! (cd -- "$home" && npm install --no-audit --no-fund --no-update-notifier --loglevel=error) \
            >"$home/npm-install.log" 2>&1; then
            echo "whole_file_bench: npm install failed ($(grep -m 1 -i 'err' -- "$home/npm-install.log" ||
                tail -n 1 -- "$home/npm-install.log"); all of it in $home/npm-install.log): no DuckDB or Polars rows" >&2
            return
        fi
        cp -- "$home/package.json" "$home/installed-package.json"
    fi
    node_peers=$home
}
if [[ -n $peers ]]; then
    install_node_peers
fi

# Sets peer_command to the command line of one multi-threaded peer on the
# data file with the given number of threads.
node_peer_command() {
    local name=$1 threads=$2
    case $name in
        duckdb) peer_command=(node "$node_peers/perinc_duckdb.mjs" "$data_file" "$threads") ;;
        duckdb-any) peer_command=(node "$node_peers/perinc_duckdb_any.mjs" "$data_file" "$threads") ;;
        polars) peer_command=(env "POLARS_MAX_THREADS=$threads" node "$node_peers/perinc_polars.js" "$data_file") ;;
    esac
}

# The multi-threaded peers meant for a layout: the split on runs of blanks
# where the values are blank-separated, the blank-delimited CSV reads where
# they are meant to stand apart by single blanks.
node_peers_for() {
    case $1 in
        short | shortest | numpy) echo duckdb duckdb-any polars ;;
        long | moving | fortran-e | fortran-d | fortran-f | fortran-g) echo duckdb-any ;;
    esac
}

# The line of a failed peer's error output that says what went wrong.
first_error() {
    { grep -m 1 -i 'error' -- "$1" || head -n 1 -- "$1"; } | cut -c 1-160
}

# Compares a peer's table with perinc's, cell by cell: prints the number of
# differing counts and the number of cells, or "not a table" when the peer's
# output does not have perinc's lines, each with the same q and i and a count.
compare_tables() {
    awk '
        { sub(/\r$/, "") }
        FILENAME == ARGV[1] { q[FNR] = $1; i[FNR] = $2; n[FNR] = $3; lines = FNR; next }
        FNR == 1 { next }
        NF != 3 || $1 != q[FNR] || $2 != i[FNR] || $3 !~ /^[0-9]+$/ { bad = 1; exit }
        { cells++; if ($3 + 0 != n[FNR] + 0) differ++ }
        END {
            if (bad || FNR != lines || cells == 0) print "not a table"
            else print differ + 0, cells
        }' "$1" "$2"
}

# Generates (or reuses) the file of one layout and prints its table.
bench_style() {
    local style=$1
    data_file="$data_dir/orbitas-$style${crlf:+-crlf}-$size.sal"
    if [[ -f $data_file ]]; then
        echo "reusing $data_file" >&2
    else
        generator="$build_dir/tools/snapshot_generator"
        [[ -x $generator ]] || missing_binary "$generator"
        mkdir -p -- "$data_dir"
        echo "generating $data_file ..." >&2
        # Written under a temporary name so an interrupted run never leaves a short file to reuse.
        partial_file="$data_file.partial.$$"
        "$generator" --bytes "$size" --style "$style" --seed "$seed" $crlf --output "$partial_file"
        mv -f -- "$partial_file" "$data_file"
        partial_file=
    fi
    file_bytes=$(stat -L -c %s -- "$data_file")

    echo "warming the page cache ..." >&2
    cat -- "$data_file" >/dev/null

    time_file="$scratch_root/time.out"
    results_file="$scratch_root/results"
    : >"$results_file"

    # The peer for this layout, if it reads the file at all.
    peer="$peer_dir/peer"
    case $style in shortest-comma | shortest-semicolon) peer="$peer_dir/peer-separators" ;; esac
    if ! "$peer" "$data_file" >/dev/null 2>"$scratch_root/peer.err"; then
        echo "the peer cannot read the $style layout ($(head -n 1 -- "$scratch_root/peer.err")): no peer row" >&2
        peer=
    fi

    # The multi-threaded peers meant for this layout that read it: each tried once
    # with all threads, its table set beside one of perinc's (the run also brings
    # node and the packages into the page cache).
    local threads name verdict wanted=() node_labels=() node_threads=()
    threads=$(nproc)
    if [[ -n $node_peers ]]; then
        read -r -a wanted <<<"$(node_peers_for "$style")"
    fi
    if ((${#wanted[@]} > 0)); then
        local reference_dir
        reference_dir=$(mktemp -d "$scratch_root/reference.XXXXXX")
        ln -s -- "$data_file" "$reference_dir/orbitas.sal"
        (cd -- "$reference_dir" && "$build_dir/auxiliares/analisis/estados/perinc" >/dev/null 2>&1) ||
            fail "perinc cannot read the $style layout"
        for name in "${wanted[@]}"; do
            node_peer_command "$name" "$threads"
            if ! "${peer_command[@]}" >"$scratch_root/$name.out" 2>"$scratch_root/$name.err"; then
                echo "$name cannot read the $style layout ($(first_error "$scratch_root/$name.err")): no $name rows" >&2
                continue
            fi
            verdict=$(compare_tables "$reference_dir/perinc.sal" "$scratch_root/$name.out")
            if [[ $verdict == "not a table" ]]; then
                echo "$name prints no table for the $style layout ($(wc -l <"$scratch_root/$name.out") lines, not" \
                    "perinc's cells): no $name rows" >&2
                continue
            fi
            node_labels+=("$name" "$name@1t")
            node_threads+=("$threads" 1)
        done
        rm -rf -- "$reference_dir"
    fi
    cells_file="$scratch_root/cells"
    : >"$cells_file"

    # Appends "<label> <seconds> <peak KiB>" to the results for one timed run,
    # whose standard output goes to the given file.
    # Wall time comes from the shell's microsecond clock, finer than /usr/bin/time's
    # hundredths, which matter for small files.
    timed_run() {
        local label=$1 work_dir=$2 output=$3
        shift 3
        local start end status=0
        start=$EPOCHREALTIME
        (cd -- "$work_dir" && /usr/bin/time -f '%M' -o "$time_file" "$@" >"$output") || status=$?
        end=$EPOCHREALTIME
        if ((status != 0)); then
            fail "$label exited with status $status"
        fi
        local peak_kib
        peak_kib=$(tail -n 1 -- "$time_file")
        echo "$label $start $end $peak_kib" >>"$results_file"
    }

    # Round after round, each program once per round: a machine whose speed drifts
    # during the benchmark then weighs on every program alike.
    for ((run = 1; run <= runs; run++)); do
        echo "round $run/$runs" >&2
        timed_run "wc-l" "$scratch_root" /dev/null wc -l -- "$data_file"
        if [[ -n $peer ]]; then
            timed_run "peer" "$scratch_root" /dev/null "$peer" "$data_file"
        fi
        for k in "${!node_labels[@]}"; do
            node_peer_command "${node_labels[k]%@*}" "${node_threads[k]}"
            timed_run "${node_labels[k]}" "$scratch_root" "$scratch_root/${node_labels[k]}.out" "${peer_command[@]}"
        done
        for tool in "${tools[@]}"; do
            local labels=("$tool") dirs=("$build_dir")
            for k in "${!compare_dirs[@]}"; do
                labels+=("$tool@${compare_labels[k]}")
                dirs+=("${compare_dirs[k]}")
            done
            for k in "${!dirs[@]}"; do
                binary="${dirs[k]}/auxiliares/analisis/estados/$tool"
                work_dir=$(mktemp -d "$scratch_root/$tool.XXXXXX")
                ln -s -- "$data_file" "$work_dir/orbitas.sal"
                timed_run "${labels[k]}" "$work_dir" /dev/null "$binary"
                [[ -f $work_dir/$tool.sal ]] || fail "${labels[k]} exited 0 but wrote no $tool.sal"
                if [[ $tool == perinc ]] && ((k == 0)); then
                    mv -f -- "$work_dir/perinc.sal" "$scratch_root/perinc-round.sal"
                fi
                rm -rf -- "$work_dir"
            done
        done
        # Each multi-threaded peer's table against the one perinc wrote in this round:
        # "<label> <differing cells> <cells>", or "<label> not a table".
        for label in "${node_labels[@]}"; do
            echo "$label $(compare_tables "$scratch_root/perinc-round.sal" "$scratch_root/$label.out")" >>"$cells_file"
        done
    done

    echo
    echo "file $data_file: $file_bytes bytes, style $style${crlf:+ (CR LF)}, $runs runs each, nproc $(nproc)"
    awk -v bytes="$file_bytes" -v style="$style" '
        # The cell checks: per peer the most differing cells of any round.
        FILENAME == ARGV[1] {
            if ($2 == "not") no_table[$1] = 1
            else {
                if (!($1 in differ) || $2 > differ[$1]) differ[$1] = $2
                cells[$1] = $3
            }
            next
        }
        {
            # EPOCHREALTIME may use a comma as decimal separator under some locales.
            gsub(",", ".", $2); gsub(",", ".", $3)
            label = $1
            if (!(label in count)) order[++labels] = label
            seconds[label, ++count[label]] = $3 - $2
            if ($4 > peak[label]) peak[label] = $4
        }
        function median(label,    n, i, j, t, v) {
            n = count[label]
            for (i = 1; i <= n; i++) v[i] = seconds[label, i]
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        function best(label,    i, v) {
            v = seconds[label, 1]
            for (i = 2; i <= count[label]; i++) if (seconds[label, i] < v) v = seconds[label, i]
            return v
        }
        END {
            # The best run is the one the other guests of a shared machine
            # disturbed least: its ratio moves less from one table to the next.
            base = median("wc-l")
            base_best = best("wc-l")
            peer = ("peer" in count) ? median("peer") : 0
            printf "%-18s %10s %10s %14s %10s %10s %10s %10s %10s\n", "program", "median s", "MB/s", "peak RSS MiB",
                "x wc -l", "best s", "best x", "x peer", "diff cells"
            for (k = 1; k <= labels; k++) {
                label = order[k]
                m = median(label)
                b = best(label)
                name = label == "wc-l" ? "wc -l" : label
                rate = m > 0 ? sprintf("%.1f", bytes / 1e6 / m) : "inf"
                ratio = base > 0 ? sprintf("%.2f", m / base) : "-"
                best_ratio = base_best > 0 ? sprintf("%.2f", b / base_best) : "-"
                peer_ratio = peer > 0 && label != "wc-l" ? sprintf("%.2f", m / peer) : "-"
                checked = (label in no_table) ? "no table" : (label in differ) ? differ[label] : "-"
                printf "%-18s %10.3f %10s %14.1f %10s %10.3f %10s %10s %10s\n", name, m, rate, peak[label] / 1024, ratio, b,
                    best_ratio, peer_ratio, checked
            }
            # Double arithmetic moves a record on a cell edge now and then; a query
            # that misreads the layout moves most of them. Peers with the same
            # finding share one note.
            for (k = 1; k <= labels; k++) {
                label = order[k]
                if (label in no_table)
                    note = "printed no table in some round; times not comparable"
                else if ((label in differ) && differ[label] * 100 > cells[label])
                    note = sprintf("%d of %d cells differ from perinc.sal: the query misreads the %s" \
                        " layout; times not comparable", differ[label], cells[label], style)
                else if ((label in differ) && differ[label] > 0)
                    note = sprintf("%d of %d cells differ from perinc.sal (records on cell edges, where double" \
                        " arithmetic parts from the tools)", differ[label], cells[label])
                else continue
                if (!(note in noted)) { notes[++note_count] = note; noted[note] = label }
                else noted[note] = noted[note] ", " label
            }
            for (k = 1; k <= note_count; k++)
                printf "%s %s: %s\n", notes[k] ~ /not comparable/ ? "!!!" : "note:", noted[notes[k]], notes[k]
        }' "$cells_file" "$results_file"
}

for style in "${styles[@]}"; do
    bench_style "$style"
done
