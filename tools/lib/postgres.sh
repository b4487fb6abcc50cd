# A throw-away PostgreSQL 15 server for the tests: its own data folder under mktemp -d, listening
# on 127.0.0.1 only, on a free port, so that Debian's own cluster (if any) is neither needed nor
# touched. Sourced after common.sh.
#
#   pg_start   starts it and exports MIVORA_PG_HOST/PORT/USER/PASSWORD
#   pg_stop    stops it, keeps its log in $MIVORA_LOGS/postgres.log, removes the data folder

PG_BINDIR=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
PG_ROLE=mivora
PG_PASSWORD=mivora
PG_DIR=
PG_PORT=
PG_RUNAS=()

# A port nobody listens on yet. Another process may still take it before the server binds, so
# pg_start retries with a new one when the bind fails.
pg_free_port() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

# Runs a server program as the data folder's owner, from inside that folder: PostgreSQL refuses
# to run as root, and the postgres user may not be able to enter the caller's working folder.
pg_run() { (cd "$PG_DIR" && "${PG_RUNAS[@]}" "$@"); }

pg_start() {
  local log
  [ -x "$PG_BINDIR/initdb" ] || { warn "PostgreSQL 15 not found in $PG_BINDIR"; return 1; }
  PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mivora-pg.XXXXXX")
  printf '%s\n' "$PG_PASSWORD" >"$PG_DIR/pwfile"
  if is_root; then
    chown -R postgres:postgres "$PG_DIR"
    PG_RUNAS=(runuser -u postgres --)
    # A root folder made with mktemp -d (some chroots) is closed to every other user, so the
    # postgres user could not even reach its own programs. Opening it for traversal only is
    # what every normal Debian system has anyway.
    if ! pg_run test -x "$PG_BINDIR/initdb" 2>/dev/null && [ -z "$(find / -maxdepth 0 -perm -o+x)" ]; then
      say "The root folder / is closed to other users; making it traversable (o+x) so PostgreSQL can run as postgres."
      chmod o+x /
    fi
    if ! pg_run test -x "$PG_BINDIR/initdb" 2>/dev/null || ! pg_run test -w "$PG_DIR" 2>/dev/null; then
      warn "The postgres user cannot reach $PG_BINDIR or $PG_DIR; check the folders' permissions."
      pg_stop; return 1
    fi
  else
    PG_RUNAS=()
  fi

  # The bootstrap superuser is the role the tests log in with; password auth even on the socket,
  # so the tests exercise the same login path as a real installation.
  if ! pg_run "$PG_BINDIR/initdb" -D "$PG_DIR/data" -U "$PG_ROLE" --pwfile="$PG_DIR/pwfile" \
        -E UTF8 --locale=C -A scram-sha-256 --no-sync >"$PG_DIR/initdb.log" 2>&1; then
    warn "initdb failed:"; cat "$PG_DIR/initdb.log" >&2
    pg_stop; return 1
  fi

  log="$PG_DIR/server.log"
  for _ in 1 2 3 4 5; do
    rm -f "$log"
    PG_PORT=$(pg_free_port) || { warn "no free port found for PostgreSQL"; pg_stop; return 1; }
    # Durability is worthless for a server that is deleted afterwards; skipping it speeds up tests.
    if pg_run "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -l "$log" -w -t 60 \
         -o "-p $PG_PORT -k '$PG_DIR' -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
         start >"$PG_DIR/pg_ctl.log" 2>&1; then
      export MIVORA_PG_HOST=127.0.0.1 MIVORA_PG_PORT=$PG_PORT MIVORA_PG_USER=$PG_ROLE MIVORA_PG_PASSWORD=$PG_PASSWORD
      return 0
    fi
    grep -q 'could not bind\|already in use' "$log" 2>/dev/null || break
  done
  warn "PostgreSQL did not start. pg_ctl said:"; cat "$PG_DIR/pg_ctl.log" >&2
  warn "Server log ($log):"; cat "$log" >&2 2>/dev/null || true
  pg_stop; return 1
}

pg_stop() {
  local pid
  [ -n "$PG_DIR" ] && [ -d "$PG_DIR" ] || { PG_DIR=; return 0; }
  if [ -f "$PG_DIR/data/postmaster.pid" ]; then
    if ! pg_run "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -m fast -w -t 30 stop >/dev/null 2>&1; then
      pid=$(head -n 1 "$PG_DIR/data/postmaster.pid" 2>/dev/null)
      # Backends notice their postmaster's death and exit on their own.
      [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  if [ -f "$PG_DIR/server.log" ]; then
    mkdir -p "$MIVORA_LOGS" && cp "$PG_DIR/server.log" "$MIVORA_LOGS/postgres.log" 2>/dev/null || true
  fi
  rm -rf "$PG_DIR"
  PG_DIR=
}
