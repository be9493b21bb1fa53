#!/usr/bin/env bash
# The long fuzz campaign: every target at once, 30 minutes each unless told otherwise.
# The bounded run in CI is run.sh with a few seconds; this one is for before a release
# or after a change to the conversion, and is not part of the tests.
#
#   bash tests/fuzz/campaign.sh [SECONDS [BUILD_DIR]]
#
# The corpus kept in BUILD_DIR/fuzz/<target>/corpus grows from one campaign to the next.
# Prints a line of figures a target (runs, coverage, corpus) and fails on any finding.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-1800}"
build="${2:-$root/build-fuzz}"
case "$seconds" in '' | *[!0-9]*) echo "campaign.sh: SECONDS must be a number" >&2; exit 2 ;; esac

start=$(date -u +%FT%TZ)
status=0
FUZZ_PARALLEL=1 bash "$root/tests/fuzz/run.sh" "$seconds" "$build" || status=$?
echo "campaign: started $start, ${seconds}s a target, ended $(date -u +%FT%TZ), status $status"
exit "$status"
