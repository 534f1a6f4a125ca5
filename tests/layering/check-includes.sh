#!/bin/sh
# Fails when an include points against the direction of the layers:
# core <- arch <- clients/engines/platform <- features <- ui <- app.
# Usage: check-includes.sh <source root>
root=${1:?source root}
cd "$root/src" || exit 2
status=0

forbid() {
    pattern=$1
    shift
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"$pattern" "$@" 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$found"
        status=1
    fi
}

# Records and feature code never reach a platform layer; live values that need one are
# assembled in app/.
forbid 'platform/' clients core arch features
# Platform layers implement interfaces of core, never a client's record.
forbid 'clients/' platform
# The plain values know nothing of the state-management layer.
forbid 'arch/' core
# Nothing below the application includes it.
forbid 'app/' core arch clients engines platform features ui

if [ "$status" -ne 0 ]; then
    echo "includes above point against the direction of the layers" >&2
fi
exit "$status"
