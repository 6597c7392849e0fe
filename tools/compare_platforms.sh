#!/usr/bin/env bash
# Runs the four tools of other builds (the aarch64 build under qemu-user, the
# Windows build under Wine) on the same snapshots as this machine's own build
# and requires the same bytes: table, standard output, standard error and
# status. The snapshots: every generator layout, with LF and with CR LF line
# ends, the shipped example, and every snapshot of the reader's fuzzing corpus
# (most of them malformed, so that the failure reports are compared too).
#
# usage: tools/compare_platforms.sh [--size 20M] REFERENCE_BUILD OTHER_BUILD...
#   each build is a build folder of this project (build/release, build/aarch64,
#   build/windows); how a build's programs are run follows from what they are.
set -euo pipefail

size=20M
if [[ ${1:-} == --size ]]; then
  size=$2
  shift 2
fi
if [[ $# -lt 2 ]]; then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
reference=$(cd "$1" && pwd)
shift
others=()
for build in "$@"; do
  others+=("$(cd "$build" && pwd)")
done

tools=(perinc recinc recper recperinc)
export WINEDEBUG=-all

# How to start a program of build $1: prints the emulator words, if any.
launcher_of() {
  local build=$1
  if [[ -e $build/auxiliares/analisis/estados/perinc.exe ]]; then
    echo "wine"
  elif [[ $(od -An -t u2 -j 18 -N 2 "$build/auxiliares/analisis/estados/perinc" | tr -d ' ') == 183 ]]; then
    # ELF machine 183: AArch64
    echo "qemu-aarch64 -L /usr/aarch64-linux-gnu"
  else
    echo ""
  fi
}

program_of() {
  local build=$1 tool=$2
  if [[ -e $build/auxiliares/analisis/estados/$tool.exe ]]; then
    echo "$build/auxiliares/analisis/estados/$tool.exe"
  else
    echo "$build/auxiliares/analisis/estados/$tool"
  fi
}

# One Wine server for the whole run: a server that ends between two runs and
# one that starts for the next can fail the next program's start.
for build in "${others[@]}"; do
  if [[ $(launcher_of "$build") == wine ]]; then
    wineboot --init > /dev/null 2>&1 || true
    wineserver -p > /dev/null 2>&1 || true
    break
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The snapshots, written by the reference build's generator.
generator=$reference/tools/snapshot_generator
mkdir -p "$work/snapshots"
for style in long short moving shortest shortest-comma shortest-semicolon column fortran-e fortran-d fortran-f fortran-g numpy hostile; do
  "$generator" --bytes "$size" --style "$style" --seed 7 --output "$work/snapshots/$style-lf.sal"
  "$generator" --bytes "$size" --style "$style" --seed 8 --crlf --output "$work/snapshots/$style-crlf.sal"
done
cp "$source_dir/examples/orbitas.sal" "$work/snapshots/example.sal"
# States on and a few doubles either side of every cell edge of every axis,
# where a format other than the extended one would put a state in the next cell.
python3 - "$work/snapshots/edges.sal" <<'PYTHON'
import math, sys
def around(x, steps=6):
    values = [x]
    up = down = x
    for _ in range(steps):
        up, down = math.nextafter(up, math.inf), math.nextafter(down, -math.inf)
        values += [up, down]
    return values
states = []
for k in range(-2, 63):
    for e in (0.0, 0.1, 0.3, 0.5, 0.75, 0.9, 0.999):
        states += [(a, e, 45.0) for a in around(k / 10 / (1 - e))]
for k in range(-2, 23):
    if k != 0:
        states += [(a, 0.5, 5.0) for a in around(100 / k)]
for k in range(-2, 20):
    states += [(3.0, 0.2, i) for i in around(10.0 * k)]
with open(sys.argv[1], "w") as out:
    out.write(" cell edges\n time bodies\n")
    for block in range(0, len(states), 1000):
        chunk = states[block:block + 1000]
        out.write(f"{block / 1000:.1f} {len(chunk)}\n")
        for n, (a, e, i) in enumerate(chunk):
            out.write(f"{10 + n} {a!r} {e!r} {i!r} 0 0 0\n")
PYTHON
for corpus_file in "$source_dir"/fuzz/corpus/reader/*; do
  cp "$corpus_file" "$work/snapshots/corpus-$(basename "$corpus_file").sal"
done

# Runs one tool of one build on one snapshot; leaves table, output, errors and
# status in folder $4.
# Wine's server now and then drops a program's connection ("wine client
# error: ... Connection reset by peer") before the program has run: such a
# run says nothing of the build, and is made again from a clean folder, at
# most twice.
run_one() {
  local build=$1 tool=$2 snapshot=$3 into=$4
  local -a launcher
  read -r -a launcher <<< "$(launcher_of "$build")"
  local attempt status
  for attempt in 1 2 3; do
    rm -rf "$into"
    mkdir -p "$into"
    ln -s "$snapshot" "$into/orbitas.sal"
    status=0
    (cd "$into" && "${launcher[@]}" "$(program_of "$build" "$tool")" > output 2> errors) || status=$?
    rm "$into/orbitas.sal"
    if [[ ${launcher[0]:-} != wine ]] || ! grep -q "^wine client error" "$into/errors"; then
      break
    fi
    echo "again: $tool on $(basename "$snapshot"), Wine's server dropped the connection (run $attempt)" >&2
  done
  echo "$status" > "$into/status"
}

compared=0
differences=0
for snapshot in "$work"/snapshots/*.sal; do
  name=$(basename "$snapshot" .sal)
  for tool in "${tools[@]}"; do
    run_one "$reference" "$tool" "$snapshot" "$work/reference"
    for build in "${others[@]}"; do
      run_one "$build" "$tool" "$snapshot" "$work/other"
      if ! diff -r "$work/reference" "$work/other" > "$work/diff" 2>&1; then
        echo "DIFFERENT: $tool on $name, $(basename "$build") against $(basename "$reference")"
        head -20 "$work/diff"
        differences=$((differences + 1))
      fi
      compared=$((compared + 1))
      rm -rf "$work/other"
    done
    rm -rf "$work/reference"
  done
done
echo "$compared runs compared ($(ls "$work/snapshots" | wc -l) snapshots, ${#tools[@]} tools, ${#others[@]} other builds): $differences different"
[[ $differences -eq 0 ]]
