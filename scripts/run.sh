#!/usr/bin/env bash
# Sets up and builds the program and jetdb only (scripts/test.sh builds the
# rest), creates the demo database in run/ and starts the program there: run/
# holds test.mdb and no test2.mdb, which is the point of the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh vorlank jetdb
mkdir -p run
rm -f run/test2.mdb
[ -f run/test.mdb ] || build/tools/jetdb/jetdb make-demo run/test.mdb
if [ -x build/src/vorlank ]; then
  cd run && exec ../build/src/vorlank
fi
echo "run: built, and created run/test.mdb"
