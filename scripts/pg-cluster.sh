#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, the demo and the benchmark:
# one cluster in DIR that listens only on a Unix socket in DIR, so that it
# needs no port, no root and no configuration of the machine.
#
#   pg-cluster.sh start DIR   creates the cluster on first use, starts it and
#                             waits until it accepts connections
#   pg-cluster.sh stop DIR [fast|immediate]
#                             stops it (fast by default; immediate kills the
#                             server processes as a crash would)
#
# Connect with host=DIR user=postgres (trust). Roles that are members of the
# role "password_login" must give their password (scram-sha-256), so that
# password handling can be tried against a real server. DIR/server.log holds
# the server's log. PG_CLUSTER_OPTIONS adds server settings, for example
# "-c shared_buffers=256MB". Run as root, the server runs as the user
# "postgres" (the server refuses to run as root); DIR is then given to it.
set -euo pipefail

usage() { echo "usage: pg-cluster.sh start|stop DIR [fast|immediate]" >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1
dir=$2
mode=${3:-fast}

bin=
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then bin=$candidate; break; fi
done
[ -n "$bin" ] || { echo "pg-cluster.sh: no PostgreSQL server found under /usr/lib/postgresql (package postgresql)" >&2; exit 1; }

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  getent passwd postgres >/dev/null || { echo "pg-cluster.sh: running as root, but there is no user postgres" >&2; exit 1; }
  as_server=(runuser -u postgres --)
fi

data=$dir/data
case "$command" in
  start)
    mkdir -p "$dir"
    [ ${#as_server[@]} -eq 0 ] || chown postgres "$dir"
    if [ ! -f "$data/PG_VERSION" ]; then
      "${as_server[@]}" "$bin/initdb" -D "$data" -U postgres --auth=trust --no-sync -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
      # Members of password_login always give a password; everyone else on
      # the socket is trusted.
      printf 'local all +password_login scram-sha-256\nlocal all all trust\n' >"$data/pg_hba.conf"
      fresh=yes
    fi
    # shellcheck disable=SC2086
    "${as_server[@]}" "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 -s \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 ${PG_CLUSTER_OPTIONS:-}" start ||
      { tail -20 "$dir/server.log" >&2; exit 1; }
    if [ "${fresh:-}" = yes ]; then
      "$bin/psql" -X -q -h "$dir" -U postgres -d postgres -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE password_login NOLOGIN" >/dev/null
    fi
    ;;
  stop)
    [ -f "$data/postmaster.pid" ] || exit 0
    case "$mode" in fast|immediate) ;; *) usage ;; esac
    "${as_server[@]}" "$bin/pg_ctl" -D "$data" -m "$mode" -w -t 60 -s stop
    ;;
  *) usage ;;
esac
