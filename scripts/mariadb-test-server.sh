#!/usr/bin/env bash
# A throwaway MariaDB server for the tests of the MySQL report: its own data folder under
# the given directory, listening only on 127.0.0.1 on a free port and on a socket there,
# with one database and one user made for the tests. CTest starts it before the tests that
# need it and stops it after them.
#
#   scripts/mariadb-test-server.sh start DIR   writes DIR/server.env (port, socket, user...)
#   scripts/mariadb-test-server.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder for the server}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
pidfile="$dir/mariadbd.pid"

stop() {
  if [[ -f $pidfile ]]; then
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  fi
}

case $cmd in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
installer=$(command -v mariadb-install-db || echo /usr/bin/mariadb-install-db)
client=$(command -v mariadb || echo /usr/bin/mariadb)
for tool in "$server" "$installer" "$client"; do
  [[ -x $tool ]] || { echo "$tool is missing: scripts/install-deps.sh installs mariadb-server" >&2; exit 1; }
done

stop
rm -rf "$dir/data" "$dir/server.env"
mkdir -p "$dir/data"
user_opt=()
[[ $(id -u) -eq 0 ]] && user_opt=(--user=root)
"$installer" --no-defaults "${user_opt[@]}" --datadir="$dir/data" \
  --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1

socket="$dir/mariadbd.sock"
started=0
for _ in $(seq 1 20); do
  port=$(( 20000 + RANDOM % 40000 ))
  # A port someone already answers on is taken.
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
  "$server" --no-defaults "${user_opt[@]}" --datadir="$dir/data" --bind-address=127.0.0.1 \
    --port="$port" --socket="$socket" --pid-file="$pidfile" --skip-name-resolve \
    --skip-log-bin --innodb-buffer-pool-size=16M --log-error="$dir/error.log" \
    >/dev/null 2>&1 &
  for _ in $(seq 1 150); do
    if "$client" --no-defaults --socket="$socket" -uroot -e 'select 1' >/dev/null 2>&1; then
      started=1; break
    fi
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  [[ $started == 1 ]] && break
  kill $! 2>/dev/null || true
done
if [[ $started != 1 ]]; then
  echo "the test server did not start; see $dir/error.log" >&2
  tail -20 "$dir/error.log" >&2 || true
  exit 1
fi

password="t$(od -An -N8 -tx8 /dev/urandom | tr -d ' \n')"
"$client" --no-defaults --socket="$socket" -uroot <<SQL
CREATE DATABASE korvane_test CHARACTER SET utf8mb4;
CREATE USER 'korvane'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'korvane'@'localhost' IDENTIFIED BY '$password';
GRANT ALL ON korvane_test.* TO 'korvane'@'127.0.0.1';
GRANT ALL ON korvane_test.* TO 'korvane'@'localhost';
SQL

umask 077
cat >"$dir/server.env" <<ENV
host=127.0.0.1
port=$port
socket=$socket
database=korvane_test
user=korvane
password=$password
ENV
echo "test server on 127.0.0.1:$port"
