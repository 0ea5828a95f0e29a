#!/bin/sh
# Compares every table, user and system, of every Access file (encrypted ones
# too) in FOLDER with mdb-reader, an independent reader, cell for cell, as CSV
# and as JSON Lines (the complex columns only there):
#
#   scripts/check-realdata.sh FOLDER [--verbose]
#
# Uses build/tools/jetdb/jetdb (JETDB overrides it) and mdb-reader 3.2.0 from
# MDB_READER_DIR, by default installed with npm into build/oracle on first
# use. Needs node and npm (Debian: nodejs, npm). Exit status 1 when a table
# differs or fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 FOLDER [--verbose]" >&2; exit 2; }
folder=$1
shift
jetdb=${JETDB:-$root/build/tools/jetdb/jetdb}
[ -x "$jetdb" ] || { echo "$0: no jetdb at $jetdb; build first" >&2; exit 2; }
command -v node >/dev/null || { echo "$0: node is missing (Debian package nodejs)" >&2; exit 2; }
oracle=${MDB_READER_DIR:-$root/build/oracle}
if [ ! -d "$oracle/node_modules/mdb-reader" ]; then
    command -v npm >/dev/null || { echo "$0: npm is missing (Debian package npm)" >&2; exit 2; }
    mkdir -p "$oracle"
    [ -f "$oracle/package.json" ] || echo '{"private": true}' > "$oracle/package.json"
    npm install --silent --prefix "$oracle" mdb-reader@3.2.0
fi
oracle=$(cd "$oracle" && pwd)  # node resolves the reader from an absolute path only
exec node "$root/scripts/check-realdata.mjs" "$jetdb" "$folder" "$oracle" "$@"
