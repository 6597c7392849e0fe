# shellcheck shell=bash disable=SC2034
# The recipe's settings, read when submitting (submit.sh) or running on one
# workstation (local.sh). The run folders are listed in runs.txt.

# The tools each run goes through, among perinc recinc recper recperinc.
TOOLS="perinc recinc recper recperinc"

# The folders holding the tools and estados-mapa, apart by ':', when they are
# not on PATH already, e.g. "$HOME/estados/bin". They are looked up when the
# study is submitted and the jobs are given their full paths, so the folders
# must be seen by the compute nodes under the same names.
ESTADOS_PATH=""
