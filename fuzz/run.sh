#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, every library
# instrumented) and runs each for a bounded time from its seed corpus. Any
# crash, leak, time-out or sanitizer report fails the run.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
cmake -G Ninja -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DUOO9KT_FUZZ=ON -DUOO9KT_TESTS=OFF -DUOO9KT_GUI=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2 --target fuzzers

summary=()
for source in fuzz/*_fuzzer.cpp; do
  target=$(basename "$source" _fuzzer.cpp)
  bin="$out/fuzz/${target}_fuzzer"
  [[ -x $bin ]] || { echo "fuzz target $target was not built: add it to fuzz/CMakeLists.txt"; exit 1; }
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$target/." "$work/"
  log="$out/${target}.log"
  if ! "$bin" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/${target}-" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz target $target FAILED"
    exit 1
  fi
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  rate=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  summary+=("$target: $execs executions, $rate per second, ${seconds}s")
  rm -rf "$work"
done
printf '%s\n' "${summary[@]}"
