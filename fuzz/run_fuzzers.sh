#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, and the reading targets again over the
# portable paths alone, preset fuzz-portable) and runs each for a fixed number
# of executions over the seed corpus; any finding fails the run.
#   fuzz/run_fuzzers.sh [RUNS]           (default 200000 executions a target)
#   fuzz/run_fuzzers.sh --time SECONDS   (a long run: that long a target)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=200000
limit=(-runs=$runs)
if [[ $# -ge 2 && $1 == --time ]]; then
  runs=
  limit=(-max_total_time="$2")
elif [[ $# -ge 1 ]]; then
  runs=$1
  limit=(-runs="$runs")
fi

# The targets of this processor's builds of the reading paths, then the two
# reading targets again over the portable paths alone, whose windows are
# classified from bit planes where the others use vector instructions.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target reader_fuzzer fast_path_fuzzer number_fuzzer parallel_reader_fuzzer
cmake --preset fuzz-portable >/dev/null
cmake --build --preset fuzz-portable --target reader_fuzzer fast_path_fuzzer

work=$(mktemp -d "${TMPDIR:-/tmp}/estados-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
for run in fuzz/reader_fuzzer fuzz/fast_path_fuzzer fuzz/number_fuzzer fuzz/parallel_reader_fuzzer \
           fuzz-portable/reader_fuzzer fuzz-portable/fast_path_fuzzer; do
  build=${run%/*}
  target=${run#*/}
  name=$build-$target
  seeds=fuzz/corpus/reader
  [[ $target == number_fuzzer ]] && seeds=fuzz/corpus/number
  mkdir -p "$work/$name"
  target_limit=("${limit[@]}")
  # The reader on many workers starts its threads for every input: a tenth
  # of the executions takes it as long as the others.
  if [[ $target == parallel_reader_fuzzer && -n $runs ]]; then
    target_limit=(-runs=$((runs / 10)))
  fi
  echo "== $run ${target_limit[*]}"
  # New inputs go to the scratch folder; the seeds in the repository stay as they are.
  (cd "$work" && "$OLDPWD/build/$build/fuzz/$target" "${target_limit[@]}" -max_len=4096 -print_final_stats=1 \
      -dict="$OLDPWD/fuzz/snapshot.dict" -artifact_prefix="$work/$name-" "$work/$name" "$OLDPWD/$seeds") \
      2>&1 | grep -E '^(#[0-9]+ +DONE|INFO: seed|stat::|==[0-9]+==|SUMMARY|.*read otherwise|.*rounded|.*disagree|.*wrongly|.*reads otherwise)' || true
  if ls "$work/$name-"* >/dev/null 2>&1; then
    echo "$run: finding saved as $(ls "$work/$name-"*); copying to build/$build/findings/" >&2
    mkdir -p "build/$build/findings" && cp "$work/$name-"* "build/$build/findings/"
    exit 1
  fi
done
