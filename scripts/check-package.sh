#!/usr/bin/env bash
# Checks the Debian package built in BUILD_DIR (default: build): lintian finds
# no error, it holds what an installation needs, its programs run from an
# unpacked copy and say the project's version, and its menu entry is valid.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/uoo9kt_${version}-1_amd64.deb"
[ -f "$deb" ] || { echo "check-package: no $deb" >&2; exit 1; }
fail() { echo "check-package: $*" >&2; exit 1; }

# Errors fail the check; warnings are shown for whoever reads the log.
lintian --tag-display-limit 0 "$deb" | tee "$build/lintian.log"
! grep -q '^E: ' "$build/lintian.log" || fail "lintian reports errors"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/uoo9kt ./usr/bin/uoo9kt-cli ./usr/bin/uoo9kt-sim \
            ./usr/share/applications/uoo9kt.desktop \
            ./usr/share/icons/hicolor/scalable/apps/uoo9kt.svg \
            ./usr/share/icons/hicolor/16x16/apps/uoo9kt.png ./usr/share/icons/hicolor/256x256/apps/uoo9kt.png \
            ./usr/share/man/man1/uoo9kt.1.gz ./usr/share/man/man1/uoo9kt-cli.1.gz ./usr/share/man/man1/uoo9kt-sim.1.gz \
            ./usr/share/man/ru/man1/uoo9kt.1.gz ./usr/share/man/ru/man1/uoo9kt-cli.1.gz ./usr/share/man/ru/man1/uoo9kt-sim.1.gz \
            ./usr/lib/udev/rules.d/99-uoo9kt-ftdi.rules ./usr/lib/uoo9kt/modules/uoo9kt-cli-print.so \
            ./usr/share/doc/uoo9kt/copyright ./usr/share/doc/uoo9kt/changelog.Debian.gz; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in uoo9kt uoo9kt-cli uoo9kt-sim; do
  said=$("$unpacked/usr/bin/$program" --version)
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", not \"$program $version\""
done
# The CLI finds its print module where the package puts it.
"$unpacked/usr/bin/uoo9kt-cli" --db "$unpacked/none.9KT" visits --pdf "$unpacked/visits.pdf" 2>/dev/null ||
  fail "uoo9kt-cli visits cannot print from the package"
[ "$(head -c 5 "$unpacked/visits.pdf")" = "%PDF-" ] || fail "uoo9kt-cli visits wrote no PDF"
desktop-file-validate "$unpacked/usr/share/applications/uoo9kt.desktop"
grep -q '^Exec=uoo9kt --user-folder$' "$unpacked/usr/share/applications/uoo9kt.desktop" ||
  fail "the menu entry does not start the window in the user's data folder"

# The CLI's manual names every command and option its help lists.
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$unpacked/usr/share/man/ru/man1/uoo9kt-cli.1.gz" 2>/dev/null)
help=$("$unpacked/usr/bin/uoo9kt-cli" --help)
words=$(awk '/^(Команды|Параметры):$/ { inside = 1; next } /^[^ ]/ { inside = 0 }
             inside && /^  [^ ]/ { print $1 }' <<<"$help" | tr -d ,)
[ -n "$words" ] || fail "no commands or options in uoo9kt-cli --help"
for word in $words; do
  grep -qwe "$word" <<<"$manual" || fail "man uoo9kt-cli does not mention $word"
done
# The Russian pages' files: each entry of "ФАЙЛЫ" a paragraph of its own (a
# file name after the paragraph macro), and the journal's entry names every
# kind of entry the journal holds.
# The list may wrap over several lines as the formatter lays it out.
actions=$(awk '/^constexpr std::string_view kActionKeys\[\] = \{/ { inside = 1 }
               inside { print } inside && /};/ { exit }' src/db/history/change_history.cpp |
          sed 's/^.*= {//; s/};.*$//' | tr -d '",' | tr -s ' \n' ' ')
[ -n "$actions" ] || fail "the journal's kinds of entry are not found in the source"
for page in uoo9kt uoo9kt-cli; do
  source=$(zcat "$unpacked/usr/share/man/ru/man1/$page.1.gz")
  untagged=$(awk '/^\.SH/ { files = ($0 ~ /ФАЙЛЫ/) } files && /^\.I / && previous != ".TP" { print } { previous = $0 }' <<<"$source")
  [ -z "$untagged" ] || fail "man $page: in ФАЙЛЫ, $untagged runs into the entry before it"
  journal=$(awk '/^\.I .*\.history$/ { inside = 1; next } inside && /^\.(TP|SH)/ { exit } inside' <<<"$source")
  for action in $actions; do
    grep -qw "$action" <<<"$journal" || fail "man $page: the journal's entry does not name \"$action\""
  done
done
echo "check-package: $deb passes"
