#!/usr/bin/env bash
# Runs readme_plot.py under the Python given, or has CTest skip it (status 77,
# SKIP_RETURN_CODE) with the reason when that Python, numpy or matplotlib is
# missing: the test is registered in every build, whatever was installed when
# it was configured.
#
# usage: readme_plot.sh PYTHON [readme_plot.py's arguments...]
set -euo pipefail
python=$1
shift
skip() {
  echo "skipped: $1"
  exit 77
}
[[ -x $python ]] || skip "$python is missing (Debian package python3)"
"$python" -c 'import numpy' 2>/dev/null || skip "numpy is missing for $python (Debian package python3-numpy)"
"$python" -c 'import matplotlib' 2>/dev/null ||
  skip "matplotlib is missing for $python (Debian package python3-matplotlib)"
exec "$python" "$(dirname "$0")/readme_plot.py" "$@"
