#!/usr/bin/env bash
# The include arrows run one way: editor → print → device → db, and inside
# src/db and src/editor the folders form no circle. Prints each arrow that
# breaks a rule and exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."

# "from to" for every quoted include between two folders of src/ (tools/sim as "sim").
edges() {
  local file from target
  while IFS= read -r file; do
    from=$(dirname "${file#src/}")
    [[ $file == tools/sim/* ]] && from=sim
    sed -En 's/^#include "([a-z_]+(\/[a-z_0-9]+)*)\/[^/"]+".*/\1/p' "$file" | sort -u | while read -r target; do
      [ "$target" != "$from" ] && echo "$from $target"
    done
  done < <(find src tools/sim -name '*.h' -o -name '*.cpp' | sort)
}
all=$(edges | sort -u)
status=0

# Top-level arrows: what each part may include besides itself.
allowed() {
  case "$1" in
    db) [[ $2 == db ]] ;;
    locale) [[ $2 == db ]] ;;
    device) [[ $2 == db || $2 == locale ]] ;;
    print) [[ $2 == db || $2 == locale || $2 == device ]] ;;
    cli) [[ $2 != editor && $2 != sim ]] ;;
    sim) [[ $2 == db || $2 == device || $2 == locale ]] ;;
    editor) [[ $2 != cli && $2 != sim ]] ;;
    *) return 1 ;;
  esac
}
while read -r from to; do
  [ -z "$from" ] && continue
  top_from=${from%%/*} top_to=${to%%/*}
  [ "$top_from" = "$top_to" ] && continue
  allowed "$top_from" "$top_to" || { echo "not allowed: src/$from includes src/$to"; status=1; }
done <<<"$all"

# No circle among the folders of one part.
for part in db editor; do
  inner=$(awk -v p="$part" '$1 ~ "^"p"(/|$)" && $2 ~ "^"p"(/|$)"' <<<"$all")
  [ -z "$inner" ] && continue
  if ! tsort <<<"$inner" >/dev/null 2>/tmp/layering.$$; then
    echo "the folders of src/$part include each other in a circle:"
    grep -v 'input contains a loop' /tmp/layering.$$ | sed 's/^tsort: /  /'
    status=1
  fi
  rm -f /tmp/layering.$$
done
# Nor the units of the core: a unit is a header and its source.
units=$(find src/db -name '*.h' -o -name '*.cpp' | sort | while IFS= read -r file; do
  unit=${file#src/}; unit=${unit%.*}
  sed -En 's/^#include "(db\/[a-z_0-9/]+)\.h".*/\1/p' "$file" | while read -r target; do
    [ "$target" != "$unit" ] && echo "$unit $target"
  done
done | sort -u)
if ! tsort <<<"$units" >/dev/null 2>/tmp/layering.$$; then
  echo "units of src/db include each other in a circle:"
  grep -v 'input contains a loop' /tmp/layering.$$ | sed 's/^tsort: /  /'
  status=1
fi
rm -f /tmp/layering.$$

[ $status -eq 0 ] && echo "include arrows: one way, no circle"
exit $status
