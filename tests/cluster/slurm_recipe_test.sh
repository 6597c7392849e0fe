#!/usr/bin/env bash
# Runs the cluster recipe of examples/cluster, unchanged but for its run list
# and the folders of the programs, on 21 generated runs: first on one
# workstation (local.sh), then on a one-node Slurm cluster started here
# (munged, slurmctld and slurmd as root, everything under a scratch folder,
# no accounting), and compares the summed tables and maps byte for byte with
# estados-mapa's sums of tables made by running the tools directly. Each way
# also goes through a run with a malformed record: no sum may be made, and
# running that run alone again, once mended, must give the right sums.
#
#   tests/cluster/slurm_recipe_test.sh BUILD_DIR
#   tests/cluster/slurm_recipe_test.sh --tools DIR --mapa PATH --generator PATH
#
# DIR holds perinc, recinc, recper and recperinc. Needs root; installs
# slurm-wlm with apt-get when slurmctld is missing. Every daemon started is
# stopped and the scratch folder removed at the end, whatever happened.
# Exit status 0 when every check passed, 1 otherwise, 77 when not run (not root).
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
repo_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)

usage() {
    echo "usage: slurm_recipe_test.sh BUILD_DIR" >&2
    echo "       slurm_recipe_test.sh --tools DIR --mapa PATH --generator PATH" >&2
    exit 2
}
tools_dir='' mapa='' generator=''
if (($# == 1)); then
    tools_dir=$1/auxiliares/analisis/estados
    mapa=$1/auxiliares/analisis/estados/mapa/estados-mapa
    generator=$1/tools/snapshot_generator
else
    while (($# > 0)); do
        (($# >= 2)) || usage
        case $1 in
            --tools) tools_dir=$2 ;;
            --mapa) mapa=$2 ;;
            --generator) generator=$2 ;;
            *) usage ;;
        esac
        shift 2
    done
fi
[[ -n $tools_dir && -n $mapa && -n $generator ]] || usage
tools=(perinc recinc recper recperinc)
for program in "${tools[@]/#/$tools_dir/}" "$mapa" "$generator"; do
    [[ -x $program ]] || { echo "slurm_recipe_test: no program $program" >&2; exit 2; }
done
tools_dir=$(cd -- "$tools_dir" && pwd)
mapa_dir=$(cd -- "$(dirname -- "$mapa")" && pwd)
mapa=$mapa_dir/${mapa##*/}

if ((EUID != 0)); then
    echo "SKIP: the test starts munged, slurmctld and slurmd as root"
    exit 77
fi

failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
quietly() { "$@" >/dev/null; }
die() {
    echo "FAIL: $*"
    failures=$((failures + 1))
    exit 1
}

if ! command -v slurmctld >/dev/null; then
    echo "== installing slurm-wlm"
    export DEBIAN_FRONTEND=noninteractive
    apt_log=$(mktemp)
    apt-get install -y -qq --no-install-recommends slurm-wlm >"$apt_log" 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends slurm-wlm >"$apt_log" 2>&1; } ||
        { grep -v "^\(Selecting\|Preparing\|Unpacking\|(Reading\)" "$apt_log" | tail -60; rm -f "$apt_log"; die "apt-get could not install slurm-wlm"; }
    rm -f "$apt_log"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/estados-slurm.XXXXXX")
# The pids of the daemons started here, for the end.
munged_pid='' slurmctld_pid='' slurmd_pid=''
# Waits up to 5 s for process PID to end.
wait_gone() {
    local k
    for ((k = 0; k < 50; k++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
}
cleanup() {
    local status=$? pid log left=()
    set +e
    trap - EXIT INT TERM
    # A daemon may have written its pid file after the wait for it ended.
    munged_pid=${munged_pid:-$(cat -- "$scratch/munge/munged.pid" 2>/dev/null)}
    slurmctld_pid=${slurmctld_pid:-$(cat -- "$scratch/slurmctld.pid" 2>/dev/null)}
    slurmd_pid=${slurmd_pid:-$(cat -- "$scratch/slurmd.pid" 2>/dev/null)}
    if [[ -n $slurmctld_pid ]]; then
        scancel "--user=$(id -un)" >/dev/null 2>&1
        scontrol shutdown >/dev/null 2>&1
    fi
    for pid in $slurmctld_pid $slurmd_pid; do wait_gone "$pid"; done
    # Job steps of this cluster still alive carry its SLURM_CONF.
    for pid in /proc/[0-9]*; do
        if [[ $(cat "$pid/comm" 2>/dev/null) == slurmstepd ]] &&
            tr '\0' '\n' <"$pid/environ" 2>/dev/null | grep -qxF "SLURM_CONF=$scratch/slurm.conf"; then
            kill -KILL "${pid#/proc/}" 2>/dev/null
        fi
    done
    if [[ -n $munged_pid ]]; then
        munged -s "--socket=$scratch/munge/munge.socket" >/dev/null 2>&1
    fi
    for pid in $slurmctld_pid $slurmd_pid $munged_pid; do
        wait_gone "$pid"
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null
            sleep 1
            kill -KILL "$pid" 2>/dev/null
            sleep 0.2
        fi
        if kill -0 "$pid" 2>/dev/null; then left+=("$pid"); fi
    done
    if ((${#left[@]} > 0)); then
        echo "FAIL: daemons still running after the end: ${left[*]}"
        status=1
    elif [[ -n $munged_pid ]]; then
        echo "PASS: munged, slurmctld and slurmd stopped"
    fi
    if ((status != 0 && failures == 0)); then
        echo "FAIL: the test stopped on a command that ended with status $status"
    fi
    if ((status != 0)); then
        for log in "$scratch/slurmctld.log" "$scratch/slurmd.log"; do
            [[ -f $log ]] || continue
            echo "-- the end of ${log##*/}:"
            tail -n 15 -- "$log"
        done
    fi
    rm -rf -- "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

runs_count=21
broken=7  # the run given a malformed record

# The folder of run K: run01, run02, ...; run 4's name holds blanks, a
# command substitution and a %, which no script may take for anything but a name.
run_name() {
    if (($1 == 4)); then
        # shellcheck disable=SC2016 # the name is the test
        printf 'run04 $(touch pwned) %%j'
    else
        printf 'run%02d' "$1"
    fi
}
styles=(long short moving shortest shortest-comma shortest-semicolon column fortran-e fortran-d numpy hostile)

# Reference tables: each tool run directly on a copy of each snapshot, and
# estados-mapa's sums and maps of them.
echo "== $runs_count runs and their reference tables"
mkdir -p -- "$scratch/runs" "$scratch/ref/sums"
for ((k = 1; k <= runs_count; k++)); do
    run=$(run_name "$k")
    style=${styles[(k - 1) % ${#styles[@]}]}
    if ((k == broken)); then style=long; fi
    mkdir -- "$scratch/runs/$run" "$scratch/ref/$run"
    "$generator" --blocks 20 --bodies 50 --seed "$((1000 + k))" --style "$style" \
        --output "$scratch/runs/$run/orbitas.sal"
    cp -- "$scratch/runs/$run/orbitas.sal" "$scratch/ref/$run/"
    for tool in "${tools[@]}"; do
        (cd -- "$scratch/ref/$run" && "$tools_dir/$tool" >/dev/null) ||
            die "$tool on $run ended with status $?"
    done
done
for tool in "${tools[@]}"; do
    "$mapa" sum -o "$scratch/ref/sums/$tool.sal" "$scratch/ref"/run*/"$tool.sal"
    "$mapa" map -o "$scratch/ref/sums/$tool.svg" "$scratch/ref"/run*/"$tool.sal"
done
broken_run=$(run_name "$broken")
cp -- "$scratch/runs/$broken_run/orbitas.sal" "$scratch/good-orbitas.sal"
# The same snapshot with the a of its first small body written 1.2.3.
awk 'NR > 3 && !done && NF == 7 && $1 > 9 { $2 = "1.2.3"; done = 1 } { print }' \
    "$scratch/good-orbitas.sal" >"$scratch/bad-orbitas.sal"
mkdir -- "$scratch/bad"
cp -- "$scratch/bad-orbitas.sal" "$scratch/bad/orbitas.sal"
status=0
(cd -- "$scratch/bad" && "$tools_dir/perinc" >/dev/null 2>"$scratch/bad/report") || status=$?
if ((status != 2)) || ! grep -qxF 'Error: Bad real number in item 2 of list input' "$scratch/bad/report"; then
    die "perinc on the malformed snapshot: status $status, report $(cat "$scratch/bad/report")"
fi

# A copy of the recipe whose runs.txt lists the folders of RUNS_DIR (some
# relative to the recipe, some absolute, among comments and blank lines) and
# whose settings.sh says where the programs are.
#   make_recipe DIR RUNS_DIR
make_recipe() {
    local dir=$1 runs_dir=$2 k run
    cp -R -- "$repo_root/examples/cluster" "$dir"
    rm -rf -- "$dir/logs" "$dir/sums"
    {
        echo "# runs of the test"
        for ((k = 1; k <= runs_count; k++)); do
            run=$(run_name "$k")
            if ((k % 2)); then echo "$runs_dir/$run"; else printf '  ../%s/%s\r\n' "${runs_dir##*/}" "$run"; fi
            if ((k % 5 == 0)); then printf '\n# next five\n'; fi
        done
    } >"$dir/runs.txt"
    sed -i "s|^ESTADOS_PATH=.*|ESTADOS_PATH=\"$tools_dir:$mapa_dir\"|" "$dir/settings.sh"
    grep -q "^ESTADOS_PATH=\"$tools_dir:$mapa_dir\"\$" "$dir/settings.sh" ||
        die "settings.sh of the recipe has no ESTADOS_PATH line to set"
}

# The recipe's sums and maps equal the references.
sums_right() {
    local dir=$1 tool ok=0
    for tool in "${tools[@]}"; do
        cmp -- "$scratch/ref/sums/$tool.sal" "$dir/sums/$tool.sal" || ok=1
        cmp -- "$scratch/ref/sums/$tool.svg" "$dir/sums/$tool.svg" || ok=1
    done
    return "$ok"
}

# Every run of RUNS_DIR but SKIP holds its estados.ok and the reference tables.
#   tables_right RUNS_DIR [SKIP]
tables_right() {
    local runs_dir=$1 skip=${2-0} k run tool ok=0
    for ((k = 1; k <= runs_count; k++)); do
        ((k == skip)) && continue
        run=$(run_name "$k")
        [[ -f $runs_dir/$run/estados.ok ]] || { echo "no $runs_dir/$run/estados.ok"; ok=1; }
        for tool in "${tools[@]}"; do
            cmp -- "$scratch/ref/$run/$tool.sal" "$runs_dir/$run/$tool.sal" || ok=1
        done
    done
    return "$ok"
}

# A run folder holding its snapshot and nothing else.
only_snapshot() {
    [[ $(cd -- "$1" && find . -mindepth 1 -printf '%P\n') == orbitas.sal ]]
}

# The resubmission line failed.sh prints for the command NAME (submit.sh or
# local.sh) is for run BROKEN alone.
#   failed_line RECIPE NAME
failed_line() {
    local out
    out=$("$1/failed.sh" || true)
    grep -E "^    .*/$2 --only [0-9,-]+\$" <<<"$out" | sed 's/^ *//'
}

echo "== on one workstation: local.sh"
cp -R -- "$scratch/runs" "$scratch/local-runs"
make_recipe "$scratch/local" "$scratch/local-runs"
status=0
"$scratch/local/local.sh" -j 2 >"$scratch/local.out" 2>&1 || status=$?
check "local.sh ends with status 0" test "$status" -eq 0
check "local.sh: sums and maps equal those of the tools run directly" sums_right "$scratch/local"
check "local.sh: each run's tables equal the tools' own" tables_right "$scratch/local-runs"
check "local.sh: sums/runs.txt lists the $runs_count runs" \
    test "$(grep -vc '^#' "$scratch/local/sums/runs.txt")" -eq "$runs_count"

cp -- "$scratch/bad-orbitas.sal" "$scratch/local-runs/$broken_run/orbitas.sal"
status=0
"$scratch/local/local.sh" >"$scratch/local.out" 2>&1 || status=$?
check "local.sh with a malformed record fails" test "$status" -ne 0
check "local.sh with a malformed record leaves the earlier sums as they were" sums_right "$scratch/local"
check "local.sh with a malformed record leaves no half-made sums" \
    test -z "$(find "$scratch/local" -maxdepth 1 -name '.sums-*')"
check "local.sh: the failed run has no tables, mark nor scratch folder left" \
    only_snapshot "$scratch/local-runs/$broken_run"
check "local.sh: the log of the failed run holds the tool's report and status" \
    grep -qxF 'Error: Bad real number in item 2 of list input' "$scratch/local/logs/local-$broken.out"
check "local.sh: and names the run folder and the tool" \
    grep -qE "^estados: run $broken \(.*/$broken_run\): perinc ended with status 2\$" \
    "$scratch/local/logs/local-$broken.out"
again=$(failed_line "$scratch/local" local.sh || true)
check "failed.sh names run $broken alone for local.sh" test "$again" = "$scratch/local/local.sh --only $broken"
# sum.sh itself refuses a run without its mark.
mv -- "$scratch/local-runs/run03/estados.ok" "$scratch/run03.ok"
status=0
"$scratch/local/sum.sh" "$scratch/local" "$mapa" "${tools[@]}" >"$scratch/sum.out" 2>&1 || status=$?
check "sum.sh refuses runs without estados.ok, naming them" \
    grep -qE "^estados-sum: run 3 \(.*/run03\): no estados.ok" "$scratch/sum.out"
check "sum.sh refusing ends with status 1" test "$status" -eq 1
check "sum.sh refusing leaves the earlier sums as they were" sums_right "$scratch/local"
mv -- "$scratch/run03.ok" "$scratch/local-runs/run03/estados.ok"

cp -- "$scratch/good-orbitas.sal" "$scratch/local-runs/$broken_run/orbitas.sal"
rm -rf -- "$scratch/local/sums"
status=0
"$scratch/local/local.sh" --only "$broken" >"$scratch/local.out" 2>&1 || status=$?
check "local.sh --only $broken after the mending ends with status 0" test "$status" -eq 0
check "local.sh --only $broken: sums and maps equal those of the tools run directly" sums_right "$scratch/local"
check "local.sh --only $broken: each run's tables equal the tools' own" tables_right "$scratch/local-runs"

# A folder listed twice would be summed twice: local.sh refuses the list.
cp -- "$scratch/local/runs.txt" "$scratch/local-runs.txt"
printf '%s/./%s\n' "$scratch/local-runs" "$(run_name 2)" >>"$scratch/local/runs.txt"
rm -rf -- "$scratch/local/sums"
status=0
"$scratch/local/local.sh" >"$scratch/local.out" 2>&1 || status=$?
check "local.sh refuses a run folder listed twice" test "$status" -ne 0
check "local.sh names the run listed again" \
    grep -qE "^local.sh: run $((runs_count + 1)): .* is run 2 again\$" "$scratch/local.out"
check "local.sh with a folder listed twice writes no sums" test ! -e "$scratch/local/sums"
mv -- "$scratch/local-runs.txt" "$scratch/local/runs.txt"

echo "== a one-node Slurm cluster"
# The first TCP port from FROM on that nothing listens on.
free_port() {
    local port=$1 listening
    listening=$(awk 'FNR > 1 && $4 == "0A" { split($2, local, ":"); print local[2] }' /proc/net/tcp /proc/net/tcp6 2>/dev/null)
    while grep -qx "$(printf '%04X' "$port")" <<<"$listening"; do port=$((port + 1)); done
    echo "$port"
}
mkdir -m 0755 -- "$scratch/munge"
chmod 0755 -- "$scratch"  # munged checks every folder above its socket
head -c 1024 /dev/urandom >"$scratch/munge/munge.key"
chmod 0400 -- "$scratch/munge/munge.key"
mkdir -- "$scratch/state" "$scratch/spool"
ctld_port=$(free_port 16817)
slurmd_port=$(free_port $((ctld_port + 1)))
node=estadosnode
cat >"$scratch/slurm.conf" <<EOF
ClusterName=estadostest
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/munge.socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
MinJobAge=3600
ReturnToService=2
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
KillWait=5
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$scratch/slurm.conf

# The pid a daemon wrote into FILE, waiting for it a few seconds.
pid_in() {
    local k
    for ((k = 0; k < 100; k++)); do
        if [[ -s $1 ]]; then
            cat -- "$1"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
munged "--socket=$scratch/munge/munge.socket" "--key-file=$scratch/munge/munge.key" \
    "--pid-file=$scratch/munge/munged.pid" "--log-file=$scratch/munge/munged.log" \
    "--seed-file=$scratch/munge/munged.seed" ||
    die "munged did not start: $(tail -n 5 "$scratch/munge/munged.log" 2>/dev/null)"
munged_pid=$(pid_in "$scratch/munge/munged.pid") || die "munged wrote no pid file"
slurmctld -f "$SLURM_CONF" || die "slurmctld did not start: $(tail -n 5 "$scratch/slurmctld.log")"
slurmctld_pid=$(pid_in "$scratch/slurmctld.pid") || die "slurmctld wrote no pid file: $(tail -n 5 "$scratch/slurmctld.log")"
slurmd -f "$SLURM_CONF" -N "$node" || die "slurmd did not start: $(tail -n 5 "$scratch/slurmd.log")"
slurmd_pid=$(pid_in "$scratch/slurmd.pid") || die "slurmd wrote no pid file: $(tail -n 5 "$scratch/slurmd.log")"
for ((k = 0; k < 300; k++)); do
    state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
    [[ $state == idle ]] && break
    sleep 0.1
done
[[ $state == idle ]] || die "node $node is '$state', not idle: $(tail -n 5 "$scratch/slurmctld.log")"
pass "the cluster is up in ${SECONDS} s from the start of the test"

# Waits until no job of the cluster is pending or running, at most 2 minutes
# (the jobs need about 15 s).
wait_jobs() {
    local k
    for ((k = 0; k < 600; k++)); do
        [[ -z $(squeue -h -t PD,R,CG,CF,S -o %i) ]] && return 0
        sleep 0.2
    done
    die "jobs still queued or running after 2 minutes: $(squeue -h -o '%i %T %r' | tr '\n' ';')"
}

# "TASK STATE EXITCODE" for each task of the array job ID, by task.
array_states() {
    scontrol -o show job "$1" | sed -E 's/.*ArrayTaskId=([0-9]+) .*JobState=([A-Z_]+) .*ExitCode=([0-9:]+) .*/\1 \2 \3/' | sort -n
}
# The state of job ID.
job_state() {
    scontrol -o show job "$1" | sed -E 's/.*JobState=([A-Z_]+) .*/\1/'
}
# "1 COMPLETED 0:0" ... for runs FIRST to LAST, but EXCEPT (a whole line) for run N.
#   expected_states FIRST LAST [N EXCEPT]
expected_states() {
    local k
    for ((k = $1; k <= $2; k++)); do
        if ((k == ${3-0})); then echo "$4"; else echo "$k COMPLETED 0:0"; fi
    done
}

# Submits with ARGS from an empty folder and a PATH without the programs,
# setting array_id and sum_id from submit.sh's output.
#   submit RECIPE [ARGS...]
submit() {
    local recipe=$1 out
    shift
    mkdir -p -- "$scratch/elsewhere"
    out=$(cd -- "$scratch/elsewhere" && PATH=/usr/sbin:/usr/bin:/sbin:/bin "$recipe/submit.sh" "$@") ||
        die "submit.sh $* ended with status $?: $out"
    array_id=$(sed -n 's/^array job: \([0-9][0-9]*\).*/\1/p' <<<"$out")
    sum_id=$(sed -n 's/^summing job: \([0-9][0-9]*\).*/\1/p' <<<"$out")
    [[ -n $array_id && -n $sum_id ]] || die "no job ids in the output of submit.sh: $out"
}

# A study's folder with a % would have its logs and jobs go astray (Slurm
# expands %j in their paths): submit.sh refuses it and queues nothing.
make_recipe "$scratch/study %j" "$scratch/runs"
status=0
out=$(cd -- "$scratch" && "$scratch/study %j/submit.sh" 2>&1) || status=$?
check "submit.sh refuses a study's folder holding a %" test "$status" -eq 1
check "and says why" grep -q "holds a % or a backslash" <<<"$out"
check "and queues nothing" test -z "$(squeue -h -o %i)"
rm -rf -- "$scratch/study %j"

# The study's folder has a blank.
cluster="$scratch/cluster study"
make_recipe "$cluster" "$scratch/runs"

echo "== every run submitted"
SECONDS=0
submit "$cluster"
wait_jobs
echo "   (${SECONDS} s from submission to the end of the summing job)"
check "every array task COMPLETED with exit code 0" \
    test "$(array_states "$array_id")" = "$(expected_states 1 "$runs_count")"
check "the summing job COMPLETED" test "$(job_state "$sum_id")" = COMPLETED
check "sums and maps equal those of the tools run directly" sums_right "$cluster"
check "each run's tables equal the tools' own" tables_right "$scratch/runs"
check "no task wrote into the folder it was submitted from" test -z "$(ls -A -- "$scratch/elsewhere")"

echo "== run $broken with a malformed record"
rm -rf -- "$cluster/sums"
cp -- "$scratch/bad-orbitas.sal" "$scratch/runs/$broken_run/orbitas.sal"
SECONDS=0
submit "$cluster"
wait_jobs
echo "   (${SECONDS} s from submission to the end of the last task)"
check "task $broken FAILED with the tool's exit code 2, the others COMPLETED" \
    test "$(array_states "$array_id")" = "$(expected_states 1 "$runs_count" "$broken" "$broken FAILED 2:0")"
check "the summing job was CANCELLED" test "$(job_state "$sum_id")" = CANCELLED
check "the summing job never ran (no log)" test ! -e "$cluster/logs/estados-sum-$sum_id.out"
check "no sums written" test ! -e "$cluster/sums"
log=$cluster/logs/estados-${array_id}_$broken.out
check "the log of task $broken holds the tool's report" \
    grep -qxF 'Error: Bad real number in item 2 of list input' "$log"
check "and a line naming the run folder, the tool and its status" \
    grep -qE "^estados: run $broken \(.*/$broken_run\): perinc ended with status 2\$" "$log"
check "run $broken has no tables, mark nor scratch folder left" only_snapshot "$scratch/runs/$broken_run"
check "the other runs' tables equal the tools' own" tables_right "$scratch/runs" "$broken"
again=$(failed_line "$cluster" submit.sh || true)
check "failed.sh names run $broken alone for submit.sh" \
    test "$again" = "$(printf '%q' "$cluster/submit.sh") --only $broken"

echo "== run $broken mended and submitted alone with failed.sh's command"
cp -- "$scratch/good-orbitas.sal" "$scratch/runs/$broken_run/orbitas.sal"
SECONDS=0
again_words=()
eval "again_words=($again)"  # the line as a user's shell splits it
submit "${again_words[0]%/submit.sh}" "${again_words[@]:1}"
wait_jobs
echo "   (${SECONDS} s from submission to the end of the summing job)"
check "the array held task $broken alone, and it COMPLETED" \
    test "$(array_states "$array_id")" = "$(expected_states "$broken" "$broken")"
check "the summing job COMPLETED" test "$(job_state "$sum_id")" = COMPLETED
check "sums and maps equal those of the tools run directly" sums_right "$cluster"
check "each run's tables equal the tools' own" tables_right "$scratch/runs"
check "failed.sh finds no failed run" quietly "$cluster/failed.sh"

check "no run folder's name was run as a command" test -z "$(find "$scratch" -name pwned)"

if ((failures > 0)); then
    echo "FAIL: $failures checks failed"
    exit 1
fi
echo "PASS: all checks"
