#!/bin/sh
# Runs a test's command when the programs it needs are installed, and
# otherwise ends with status 77, which CTest takes as "skipped" for the tests
# registered through this script (SKIP_RETURN_CODE 77), saying what is missing.
# So such a test is always listed, whatever was installed when the build was
# configured, and installing its programs later is enough to run it.
#
# usage: skip_unless_found.sh PROGRAM... -- COMMAND [ARGUMENT...]
#   PROGRAM: a name looked up on PATH, or a path
missing=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  command -v "$1" > /dev/null 2>&1 || missing="$missing $1"
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: skip_unless_found.sh PROGRAM... -- COMMAND [ARGUMENT...]" >&2
  exit 2
fi
shift
if [ -n "$missing" ]; then
  echo "skipped: not installed:$missing"
  exit 77
fi
exec "$@"
