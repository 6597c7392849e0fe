#!/usr/bin/env bash
# The reading code's line and branch coverage under the four fuzz targets:
# builds them with Clang's source-based coverage (build/fuzz-coverage), runs
# each for a fixed number of executions over the seed corpus as
# run_fuzzers.sh does, then prints llvm-cov's summary for the reading files
# and every branch side the runs never took, as FILE:LINE:COLUMN and the
# condition's text.
#   fuzz/coverage_report.sh [--portable] [RUNS]   (default 200000 executions a target)
# With --portable the targets are built over the portable reading paths alone
# (build/fuzz-coverage-portable), whose windows are classified from bit planes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz-coverage
portable=OFF
if [[ ${1:-} == --portable ]]; then
  build=build/fuzz-coverage-portable
  portable=ON
  shift
fi
runs=${1:-200000}
if [[ $# -gt 1 ]]; then
  echo "usage: $0 [--portable] [RUNS]" >&2
  exit 2
fi
reading_files=(
  auxiliares/analisis/estados/common/block_classes.h
  auxiliares/analisis/estados/common/byte_buffer.cpp
  auxiliares/analisis/estados/common/byte_classes.h
  auxiliares/analisis/estados/common/decimal_conversion.cpp
  auxiliares/analisis/estados/common/decimal_conversion.h
  auxiliares/analisis/estados/common/line_ends.h
  auxiliares/analisis/estados/common/long_value.cpp
  auxiliares/analisis/estados/common/number_scanner.cpp
  auxiliares/analisis/estados/common/parallel_reading.cpp
  auxiliares/analisis/estados/common/plain_columns.h
  auxiliares/analisis/estados/common/plain_line.h
  auxiliares/analisis/estados/common/plain_number.h
  auxiliares/analisis/estados/common/plain_record.h
  auxiliares/analisis/estados/common/plain_window.h
  auxiliares/analisis/estados/common/record_grammar.cpp
  auxiliares/analisis/estados/common/record_paths.cpp
  auxiliares/analisis/estados/common/value_forms.h
  auxiliares/analisis/estados/common/word_classes.h
)

coverage_flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DESTADOS_BUILD_TESTS=OFF -DESTADOS_FUZZ=ON -DESTADOS_WARNINGS_AS_ERRORS=ON -DESTADOS_PORTABLE_ONLY="$portable" \
  -DCMAKE_CXX_FLAGS="$coverage_flags" -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target reader_fuzzer fast_path_fuzzer number_fuzzer parallel_reader_fuzzer

work=$(mktemp -d "${TMPDIR:-/tmp}/estados-coverage.XXXXXX")
trap 'rm -rf "$work"' EXIT
objects=()
for target in reader_fuzzer fast_path_fuzzer number_fuzzer parallel_reader_fuzzer; do
  seeds=fuzz/corpus/reader
  [[ $target == number_fuzzer ]] && seeds=fuzz/corpus/number
  target_runs=$runs
  # (Threads started for every input: a tenth of the executions, as run_fuzzers.sh gives it.)
  [[ $target == parallel_reader_fuzzer ]] && target_runs=$((runs / 10))
  mkdir -p "$work/$target"
  echo "== $target -runs=$target_runs"
  (cd "$work" && LLVM_PROFILE_FILE="$work/$target.profraw" "$OLDPWD/$build/fuzz/$target" -runs="$target_runs" \
      -max_len=4096 -dict="$OLDPWD/fuzz/snapshot.dict" -artifact_prefix="$work/$target-" \
      "$work/$target" "$OLDPWD/$seeds") 2>&1 | grep -E '^#[0-9]+ +DONE' || true
  if ls "$work/$target-"* >/dev/null 2>&1; then
    echo "$target: finding while measuring coverage; run fuzz/run_fuzzers.sh to keep it" >&2
    exit 1
  fi
  objects+=(-object "$build/fuzz/$target")
done

# llvm-cov takes the first program by itself, the others after -object.
objects=("${objects[@]:1}")
profile="$build/fuzz-coverage.profdata"
llvm-profdata merge -sparse "$work"/*.profraw -o "$profile"
echo
llvm-cov report -instr-profile="$profile" -show-branch-summary "${objects[@]}" "${reading_files[@]}"
echo
echo "Branch sides never taken (FILE:LINE:COLUMN  condition):"
for file in "${reading_files[@]}"; do
  llvm-cov show -instr-profile="$profile" -show-branches=count -show-line-counts=false \
      -use-color=false "${objects[@]}" "$file" |
    awk -v file="$file" '
      # llvm-cov counts like "1.5k"; only whether a count is 0 matters here.
      function taken(count) { return count != "0" }
      # A source line: "   N|  text"; the branches of each instantiation of
      # a template follow it as "  |  Branch (N:C): [True: t, False: f]" and
      # are summed over the instantiations.
      match($0, /^ *[0-9]+\|/) {
        number = substr($0, 1, RLENGTH - 1) + 0
        text = substr($0, RLENGTH + 1)
        sub(/^ *[0-9.]+[kMGT]?\|/, "", text)  # the count of the line, where llvm-cov shows it
        gsub(/^ +/, "", text)
        if (!(number in line_text)) line_text[number] = text
        next
      }
      /Branch \([0-9]+:[0-9]+\): \[True: / {
        place = $0; sub(/.*Branch \(/, "", place); sub(/\).*/, "", place)
        counts = $0; sub(/.*\[True: /, "", counts)
        true_count = counts; sub(/,.*/, "", true_count)
        false_count = counts; sub(/.*False: /, "", false_count); sub(/\].*/, "", false_count)
        split(place, line_and_column, ":")
        source[place] = line_text[line_and_column[1] + 0]
        if (taken(true_count)) was_true[place] = 1
        if (taken(false_count)) was_false[place] = 1
      }
      END {
        for (place in source) {
          side = ""
          if (!(place in was_true) && !(place in was_false)) side = "never reached"
          else if (!(place in was_true)) side = "never true"
          else if (!(place in was_false)) side = "never false"
          if (side != "") printf "%s:%s  %-14s %s\n", file, place, side, source[place]
        }
      }' | sort -t: -k2,2n -k3,3n
done
