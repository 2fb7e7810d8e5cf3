# shellcheck shell=bash
# Sourced by the demos and benchmarks that need a database. Expects $repo to
# be the repository's root.
#
#   start_private_server NAME
#
# starts a private MariaDB server (scripts/mariadb-server) in a new folder
# /tmp/NAME.XXXXXX and stops it and removes the folder when the script exits
# (the folder stays when KEEP_WORK is set). Sets work (the folder), server,
# port and user, and exports ZUMEK_DB_PASSWORD: the programs' deployment
# setting for their default password, so that no password is ever on a
# command line or printed.

start_private_server() {
  : "${repo:?set repo to the repository root before sourcing private-server.sh}"
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  server=$work/server
  trap stop_private_server EXIT
  "$repo/scripts/mariadb-server" start "$server"
  port=$(cat "$server/port")
  user=$(cat "$server/user")
  export ZUMEK_DB_PASSWORD
  ZUMEK_DB_PASSWORD=$(cat "$server/password")
}

stop_private_server() {
  "$repo/scripts/mariadb-server" stop "$server" >/dev/null 2>&1 || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}

# The mariadb client on the private server, as the programs' account.
sql() { MYSQL_PWD=$ZUMEK_DB_PASSWORD mariadb --no-defaults -h127.0.0.1 -P"$port" -u"$user" "$@"; }

# Timing helpers of the benchmarks.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
per_second() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
