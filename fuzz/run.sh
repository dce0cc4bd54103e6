#!/usr/bin/env bash
# Runs each fuzzer for SECONDS (default 60) on a fresh copy of its seed corpus, and prints how
# many inputs it executed. A finding stops the run with the fuzzer's report and status 1; the
# input that triggered it is left as crash-* in the build's fuzz directory.
#   fuzz/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
src=$(cd "$(dirname "$0")" && pwd)
fuzz="$build/fuzz"
# Inputs may be as long as the largest shipped table, which is among the seeds, and never shorter
# than 4096 bytes.
max_len=4096
for table in "$src"/../out/*.bin; do
  size=$(stat -c %s "$table")
  if [ "$size" -gt "$max_len" ]; then max_len=$size; fi
done
status=0
for job in fuzz_load:tables:table fuzz_check:tables:table fuzz_unicode_data:unicode:unicode_data \
  fuzz_spans:text:text fuzz_graphemes:graphemes:graphemes fuzz_words:graphemes:graphemes \
  fuzz_width:graphemes:graphemes fuzz_normalization:text:text fuzz_build:build: \
  fuzz_build_values:build: fuzz_scripts:tables:text; do
  IFS=: read -r target seeds dict <<<"$job"
  corpus="$fuzz/corpus-$target"
  rm -rf "$corpus" && mkdir -p "$corpus"
  log="$fuzz/$target.log"
  echo "== $target: $seconds s, inputs up to $max_len bytes"
  dict_option=()
  if [ -n "$dict" ]; then dict_option=(-dict="$src/$dict.dict"); fi
  mkdir -p "$fuzz/seeds/$seeds"
  if (cd "$fuzz" && "./$target" -max_total_time="$seconds" -print_final_stats=1 -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=2048 "${dict_option[@]}" "corpus-$target" "seeds/$seeds") >"$log" 2>&1; then
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')

    echo "$target: $execs executions in $seconds s, no finding"
  else
    echo "$target: FINDING"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
