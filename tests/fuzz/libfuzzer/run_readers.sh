#!/usr/bin/env bash
# Runs the libFuzzer programs of the readers, built in a tree of their own (QUORVA_FUZZ, see
# tests/fuzz/CMakeLists.txt), each for a fixed time on a corpus that begins with the small valid
# inputs the reader sweeps start from, a few programs at a time:
#
#   tests/fuzz/libfuzzer/run_readers.sh build-fuzz /tmp/fuzzrun 600 4            # every reader
#   tests/fuzz/libfuzzer/run_readers.sh build-fuzz /tmp/fuzzrun 600 2 json csv   # some of them
#
# Each reader gets WORK/<reader>/: corpus/ (kept between runs: a later run goes on from it),
# the program's logs (log.1, log.2…: a finding ends libFuzzer's run, and the program starts
# again on the same corpus for the time left, at most six runs), and each finding (crash-…,
# timeout-…, oom-…): the input that caused it, replayed by running the program on it alone.
# A run ends with one line a reader: seconds, executions, coverage (edges, features), the
# findings. Inputs are at most twice the largest seed (at least 1 KB); one input may take 20 s
# and 2 GB.
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,15p' "$0"; exit 2; }
build=$1 work=$2 seconds=$3 jobs=${4:-4}
shift $(($# >= 4 ? 4 : 3))
readers=${*:-wsload copy transfer compress json xml csv nget component tcpframe}
mkdir -p "$work"
work=$(cd "$work" && pwd)

run_one() {
  local r=$1 dir=$work/$1 prog
  prog=$(cd "$build" && pwd)/tests/fuzz/fuzz_$r
  mkdir -p "$dir/corpus"
  # (the windows the socket reader makes live as long as the program: no leak check here)
  ASAN_OPTIONS=detect_leaks=0 QUORVA_FUZZ_SEEDS=$dir/corpus "$prog" -runs=0 "$dir/corpus" > /dev/null 2>&1 || true
  local biggest
  biggest=$(find "$dir/corpus" -name 'seed-*' -printf '%s\n' | sort -n | tail -1)
  local len=$((2 * ${biggest:-512}))
  [ "$len" -ge 1024 ] || len=1024
  local start=$SECONDS left=$seconds k=0 execs=0 n cov=? ft=?
  rm -f "$dir"/log.*
  while [ "$left" -gt 0 ] && [ $k -lt 6 ]; do
    k=$((k + 1))
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 nice "$prog" "$dir/corpus" \
      -max_total_time="$left" -max_len="$len" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/" > "$dir/log.$k" 2>&1 || true
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.$k" | grep -o '[0-9]*$' || true)
    execs=$((execs + ${n:-0}))
    cov=$(grep -o 'cov: [0-9]*' "$dir/log.$k" | tail -1 | grep -o '[0-9]*' || echo "$cov")
    ft=$(grep -o 'ft: [0-9]*' "$dir/log.$k" | tail -1 | grep -o '[0-9]*' || echo "$ft")
    left=$((seconds - (SECONDS - start)))
  done
  local found
  found=$(cd "$dir" && ls crash-* timeout-* oom-* leak-* slow-unit-* 2>/dev/null | tr '\n' ' ' || true)
  printf '%-10s %5ss %9s execs  cov %6s  ft %6s  max_len %6s  runs %s  %s\n' "$r" "$((SECONDS - start))" "$execs" \
    "$cov" "$ft" "$len" "$k" "${found:-nothing found}"
}
export -f run_one
export build work seconds
printf '%s\n' $readers | xargs -P "$jobs" -I{} bash -c 'run_one {}'
