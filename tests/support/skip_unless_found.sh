#!/bin/sh
# Runs a test's command when the programs it needs are installed, and
# otherwise ends with status 77, which CTest takes as "skipped" for the tests
# registered through this script (SKIP_RETURN_CODE 77), saying what is
# missing (`ctest -V`, or Testing/Temporary/LastTest.log, shows it). So such
# a test is always listed, whatever was installed when the build was
# configured, and installing its programs later is enough to run it. With
# ESTADOS_REQUIRE_ALL_TESTS=1 in the environment (CI, which installs them
# all) a missing program fails the test instead.
#
# usage: skip_unless_found.sh NEED... -- COMMAND [ARGUMENT...]
#   NEED: a program, by name on PATH or by path; or --module NAME, a Python
#   module that the program named just before must be able to import
missing=
program=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  if [ "$1" = "--module" ] && [ $# -ge 2 ]; then
    if [ -n "$program" ] && command -v "$program" > /dev/null 2>&1 &&
       ! "$program" -c "import $2" > /dev/null 2>&1; then
      missing="$missing $2 (Python module, for $program)"
    fi
    shift 2
    continue
  fi
  program=$1
  command -v "$1" > /dev/null 2>&1 || missing="$missing $1"
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: skip_unless_found.sh NEED... -- COMMAND [ARGUMENT...]" >&2
  exit 2
fi
shift
if [ -n "$missing" ]; then
  if [ "${ESTADOS_REQUIRE_ALL_TESTS-}" = 1 ]; then
    echo "not installed:$missing (and ESTADOS_REQUIRE_ALL_TESTS=1)" >&2
    exit 1
  fi
  echo "skipped: not installed:$missing"
  exit 77
fi
exec "$@"
