#!/usr/bin/env bash
# Builds the benchmarks (optimised) and prints one table: operation, median of
# five repetitions, target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DUOO9KT_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target all >build-bench/build.log 2>&1 ||
  { tail -40 build-bench/build.log; exit 1; }

# The window's benchmarks draw offscreen.
export QT_QPA_PLATFORM=offscreen

# benchmark name prefix -> target
declare -A targets=(
  [BM_LoadCardFile]="≤ 10 ms"
  [BM_SaveCardFile]="≤ 30 ms (with sync)"
  [BM_MergeCardTables]="≤ 20 ms"
  [BM_MergeDatabase]="(whole menu merge: load, backup, join)"
  [BM_WriteCsvFile]="≤ 10 ms"
  [BM_DeviceStates9000]="≤ 5 ms (what the states add to filling the list)"
  [BM_ApplyNewRows]="≤ 1 s (9000 new rows: read, save tests, backup, save, journal)"
  [BM_ApplyDryRun]="≤ 0.5 s (9000 new rows: read, save tests)"
  [BM_ApplyNewRowsByPart]="(counters: each part's seconds, the journal's share)"
  [BM_ApplyCliProcess]="≤ 1 s, peak ≤ 100 MB (uoo9kt-cli apply of 9000 new rows, start to exit)"
  [BM_AppendHistoryEntry]="≤ the save's own sync (BM_SaveCardFile)"
  [BM_ReadCardHistory200k]="≤ 100 ms (one card, 200,000 entries)"
  [BM_DeviceStates200k]="≤ 150 ms (9000 states, first computation from 200,000 entries)"
  [BM_CardStateAfterSave]="≤ 5 ms (one card against its device)"
  [BM_ImportJournal]="(journal written: changed_MB ≤ 25, see --benchmark_counters)"
  [BM_RowAfterSave]="≤ 5 ms (a saved card's row and state)"
  [BM_StartupToShownWithJournal]="≤ 300 ms (as above, a 200,000-entry journal beside; states after)"
  [BM_CardSheets100]="≤ 2 s (100 sheets to PDF)"
  [BM_VisitList9000]="≤ 3 s (9000 cards to visit, longest texts)"
  [BM_ProgrammingRunGen2]="≤ 610 ms (2 × wire floor 240 ms + 13 × 10 ms)"
  [BM_ReadingRun]="(wire floor 240 ms + the 500 ms request pause)"
  [BM_LineOverheadPerDevice]="≤ 50 ms (the line beyond its exchanges, per device; 20 devices)"
  [BM_StartupToShown]="≤ 300 ms (process start to window shown, 9000 cards)"
  [BM_ShowCard]="< 5 ms"
  [BM_FindNextCardNoMatch]="≤ 5 ms (9000 cards, no match)"
  [BM_SearchKeystroke]="no stall"
  [BM_RefreshCardList]="(all 9000 rows with their device states; the states add ≤ 5 ms)"
  [BM_RefreshCardListFiltered]="(as above, the filter on)"
  [BM_StaleFilterOnAndOff]="no stall"
  [BM_ServerOpen9000]="≤ 200 ms (9000 cards on a local server, /9000 with a journal of 9000 entries)"
  [BM_ServerSaveOneCard]="≤ 20 ms (one card with its journal entry)"
  [BM_ServerSavesFourClients]="≥ 200 saves/s in all (4 clients, the time per save of them all: ≤ 5 ms)"
  [BM_ServerSaveSeenElsewhere]="≤ 1 s (a save until another window has it; the window adds 50 ms to gather a burst)"
)

printf '%-44s %14s  %s\n' "operation" "median" "target"
for bin in build-bench/bench/bench_*; do
  [ -x "$bin" ] || continue
  # One benchmark at a time: the CSV form wants the same counters in every row.
  for test in $("$bin" --benchmark_list_tests 2>/dev/null); do
    "$bin" --benchmark_filter="^${test}\$" --benchmark_repetitions=5 \
           --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
      awk -F, 'NR > 1 && $1 ~ /_median"?$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1);
               printf "%s %.3f %s\n", $1, $3, $5 }' |
      while read -r name time unit; do
        base=${name%%/*}
        printf '%-44s %11s %s  %s\n' "$name" "$time" "$unit" "${targets[$base]:-}"
      done
  done
done
