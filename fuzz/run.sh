#!/usr/bin/env bash
# Builds each libFuzzer target with clang (ASan + UBSan) and runs it for a
# bounded time from its seed corpus. Any crash, leak, time-out or sanitizer
# report fails the run. Usage: fuzz/run.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc)

declare -A sources=(
  [load_card_file]="src/db/card.cpp src/db/card_file.cpp src/db/file_system.cpp"
  [card_printers]="src/db/card.cpp src/db/card_fields.cpp src/db/day_count.cpp src/locale/date_text.cpp src/locale/cp1251_text.cpp src/cli/card_json.cpp src/cli/text_escape.cpp"
  [device_image]="src/device/checksums.cpp src/device/device_image.cpp"
  [exchanges]="src/db/card.cpp src/device/checksums.cpp src/device/device_image.cpp src/device/device_runs.cpp src/device/device_texts.cpp src/device/exchanges.cpp src/device/ftdi_controller.cpp"
)

summary=()
for target in "${!sources[@]}"; do
  bin="$out/${target}_fuzzer"
  # Targets over the printers need Qt Core for the texts.
  extra=()
  if [[ $target == card_printers ]]; then
    read -r -a extra <<<"$(pkg-config --cflags --libs Qt6Core) -fPIC"
  fi
  # shellcheck disable=SC2086
  clang++ "${flags[@]}" "fuzz/${target}_fuzzer.cpp" ${sources[$target]} "${extra[@]}" -o "$bin"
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
