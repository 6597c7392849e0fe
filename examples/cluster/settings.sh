# shellcheck shell=bash disable=SC2034
# The recipe's settings, read when submitting (submit.sh) or running on one
# workstation (local.sh). The run folders are listed in runs.txt.

# The tables each run's estados count writes, among perinc recinc recper
# recperinc.
TABLES="perinc recinc recper recperinc"

# The folders holding estados, apart by ':', when it is not on PATH already,
# e.g. "$HOME/estados/bin". It is looked up when the study is submitted and
# the jobs are given its full path, so the folders must be seen by the
# compute nodes under the same names.
ESTADOS_PATH=""
