#!/usr/bin/env bash
# Every manual page renders without a warning: groff with all warnings, and
# mandoc's linter where it is installed. Any message fails.
#
# usage: tests/man/lint_man_pages.sh [PAGE...]   (default: docs/man/*.1)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ $# -eq 0 ]]; then
  set -- docs/man/*.1
fi
status=0
for page in "$@"; do
  messages=$(groff -ww -z -man "$page" 2>&1 || true)
  if command -v mandoc > /dev/null; then
    messages=$(printf '%s\n%s' "$messages" "$(mandoc -T lint "$page" 2>&1 || true)" | sed '/^$/d')
  fi
  if [[ -n $messages ]]; then
    echo "$page:" >&2
    echo "$messages" >&2
    status=1
  else
    echo "ok: $page"
  fi
done
exit $status
