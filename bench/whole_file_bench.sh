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
# usage: bench/whole_file_bench.sh [--size 1G] [--style STYLE|all] [--crlf] [--runs 5]
#                                  [--build-dir build/release] [--data-dir DIR]
#                                  [--compare-build LABEL=DIR]...
#
# STYLE is one of the generator's layouts (long, short, moving, shortest,
# shortest-comma, shortest-semicolon, column, fortran-e, fortran-d, numpy,
# hostile); "all" runs every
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
all_styles=(long short moving shortest shortest-comma shortest-semicolon column fortran-e fortran-d numpy hostile)
crlf=
compare_labels=()
compare_dirs=()

usage() {
    echo "usage: $0 [--size 1G] [--style STYLE|all] [--crlf] [--runs 5] [--build-dir build/release] [--data-dir DIR]" \
        "[--compare-build LABEL=DIR]..." >&2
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

    # Appends "<label> <seconds> <peak KiB>" to the results for one timed run.
    # Wall time comes from the shell's microsecond clock, finer than /usr/bin/time's
    # hundredths, which matter for small files.
    timed_run() {
        local label=$1 work_dir=$2
        shift 2
        local start end status=0
        start=$EPOCHREALTIME
        (cd -- "$work_dir" && /usr/bin/time -f '%M' -o "$time_file" "$@" >/dev/null) || status=$?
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
        timed_run "wc-l" "$scratch_root" wc -l -- "$data_file"
        if [[ -n $peer ]]; then
            timed_run "peer" "$scratch_root" "$peer" "$data_file"
        fi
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
                timed_run "${labels[k]}" "$work_dir" "$binary"
                [[ -f $work_dir/$tool.sal ]] || fail "${labels[k]} exited 0 but wrote no $tool.sal"
                rm -rf -- "$work_dir"
            done
        done
    done

    echo
    echo "file $data_file: $file_bytes bytes, style $style${crlf:+ (CR LF)}, $runs runs each, nproc $(nproc)"
    awk -v bytes="$file_bytes" '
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
            printf "%-18s %10s %10s %14s %10s %10s %10s %10s\n", "program", "median s", "MB/s", "peak RSS MiB", "x wc -l",
                "best s", "best x", "x peer"
            for (k = 1; k <= labels; k++) {
                label = order[k]
                m = median(label)
                b = best(label)
                name = label == "wc-l" ? "wc -l" : label
                rate = m > 0 ? sprintf("%.1f", bytes / 1e6 / m) : "inf"
                ratio = base > 0 ? sprintf("%.2f", m / base) : "-"
                best_ratio = base_best > 0 ? sprintf("%.2f", b / base_best) : "-"
                peer_ratio = peer > 0 && label != "wc-l" ? sprintf("%.2f", m / peer) : "-"
                printf "%-18s %10.3f %10s %14.1f %10s %10.3f %10s %10s\n", name, m, rate, peak[label] / 1024, ratio, b,
                    best_ratio, peer_ratio
            }
        }' "$results_file"
}

for style in "${styles[@]}"; do
    bench_style "$style"
done
