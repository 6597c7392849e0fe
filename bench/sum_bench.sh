#!/usr/bin/env bash
# Times estados-mapa summing many copies of one recperinc.sal (the example's,
# made by the example workflow), the way a cluster's integrations are added up.
#   bench/sum_bench.sh [COPIES] [BUILD_DIR]      (default 1000 build/release)
set -euo pipefail
repo_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
copies=${1:-1000}
build_dir=${2:-$repo_root/build/release}
mapa=$build_dir/auxiliares/analisis/estados/mapa/estados-mapa
table=$build_dir/example/recperinc.sal
[[ -x $mapa && -f $table ]] || { echo "sum_bench: run cmake --workflow --preset example first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/estados-sum-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
for ((k = 1; k <= copies; k++)); do cp -- "$table" "$work/t$k.sal"; done
cat -- "$work"/*.sal >/dev/null  # a warm page cache
for round in 1 2 3; do
    rm -f -- "$work/total.sal"
    start=$EPOCHREALTIME
    "$mapa" sum -o "$work/total.sal" "$work"/t*.sal
    end=$EPOCHREALTIME
    echo "round $round: $copies tables of $(stat -c %s -- "$table") bytes summed in $(awk -v s="$start" -v e="$end" 'BEGIN { gsub(",", ".", s); gsub(",", ".", e); printf "%.3f", e - s }') s"
done
