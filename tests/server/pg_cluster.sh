#!/usr/bin/env bash
# The server tests' own PostgreSQL cluster, started once for all of them:
#   pg_cluster.sh start STATE   a fresh cluster in a new folder under /tmp, on a Unix socket only;
#                               STATE/cluster names its folder, STATE/conninfo is how the tests connect
#   pg_cluster.sh stop STATE    stops it and removes its folder
#   pg_cluster.sh restart STATE stops it as an operator would (fast: sessions cut, their
#                               transactions rolled back) and starts it again, data kept
# Its superuser uoo9kt_test logs in without a password; every other role with
# its password (scram-sha-256), so the tests can check logins. Run as root, the
# server runs as nobody, since PostgreSQL refuses to run as root.
set -euo pipefail
action=${1:?start, stop or restart}
state=$(realpath -m "${2:?state folder}")

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/pg_ctl" ] || { echo "PostgreSQL is missing: bash scripts/install-deps.sh" >&2; exit 1; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/cluster" ] || return 0
  local dir
  dir=$(cat "$state/cluster")
  cd /
  if [ -d "$dir/data" ]; then as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir"
  rm -f "$state/cluster" "$state/conninfo"
}

case "$action" in
  start)
    mkdir -p "$state"
    stop
    dir=$(mktemp -d /tmp/uoo9kt-pg.XXXXXX)
    echo "$dir" >"$state/cluster"
    if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$dir"; fi
    chmod 755 "$dir"
    # The server's user may not be able to enter the build tree.
    cd "$dir"
    as_server "$bin/initdb" -D "$dir/data" -U uoo9kt_test --auth-local=trust --no-sync --no-locale -E UTF8 >"$dir/initdb.log" 2>&1
    cat >"$dir/data/pg_hba.conf" <<HBA
local all uoo9kt_test trust
local all all scram-sha-256
HBA
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
CONF
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >/dev/null
    echo "host=$dir user=uoo9kt_test" >"$state/conninfo"
    ;;
  stop) stop ;;
  restart)
    dir=$(cat "$state/cluster")
    cd "$dir"
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 30 restart >/dev/null
    ;;
  *) echo "usage: $0 start|stop|restart STATE" >&2; exit 2 ;;
esac
