#!/usr/bin/env bash
# Installs the Debian packages the project needs.
#   install-deps.sh programs   what building, running and packaging the three programs needs
#   install-deps.sh            everything: also the tests, benchmarks, fuzzing and the package checks,
#                              the PostgreSQL server the server tests start a cluster of, and the Russian
#                              locale the tests run in (ru_RU.UTF-8)
set -euo pipefail

programs=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl1-mesa-dev qt6-translations-l10n nlohmann-json3-dev libpq-dev dpkg-dev file)
everything=("${programs[@]}" libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth clang libclang-rt-14-dev
            lintian desktop-file-utils man-db clang-tidy clang-format poppler-utils g++-mingw-w64-x86-64-posix mold locales
            postgresql)

# The programs' set leaves out what their packages merely recommend (desktop
# themes, documentation, extra codecs): about a third fewer packages.
case "${1:-all}" in
  programs) packages=("${programs[@]}"); apt_options=(--no-install-recommends) ;;
  all) packages=("${everything[@]}"); apt_options=() ;;
  *) echo "usage: $0 [programs]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The operators' locale: one of the two test passes runs in it.
need_locale=false
if [ "${1:-all}" = all ] && ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then need_locale=true; fi
[ ${#missing[@]} -eq 0 ] && ! $need_locale && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  if [ ${#missing[@]} -gt 0 ]; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  su -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${apt_options[*]:+${apt_options[*]} }${missing[*]}'" >&2
  fi
  if $need_locale; then
    echo "The Russian locale the tests run in is missing; as root:" >&2
    echo "  su -c \"sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen && locale-gen\"" >&2
  fi
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${apt_options[@]}" "${missing[@]}"
fi
if $need_locale; then
  "${as_root[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen
fi
