#!/usr/bin/env bash
# Runs the cluster recipe of examples/cluster, unchanged but for its run list
# and the folder of estados, on 21 generated runs, some kept compressed with
# gzip, zstd and xz and some holding two snapshot names: first on one
# workstation (local.sh), then on a one-node Slurm cluster started here
# (munged, slurmctld and slurmd as root, everything under a scratch folder,
# no accounting). Each run's tables, counted by the recipe's estados count,
# are compared byte for byte with those of the four tools run directly on
# the snapshot the recipe must read, and the sums and maps with
# estados-mapa's sums and maps of those. Each way also goes through failed
# runs (a malformed record; on Slurm in a compressed snapshot, and a
# compressed stream cut short besides): no sum may be made, failed.sh must
# show estados' line with the place and an estados check command that tells
# the same, and running those runs alone again, once mended, must give the
# right sums.
#
#   tests/cluster/slurm_recipe_test.sh BUILD_DIR
#   tests/cluster/slurm_recipe_test.sh --tools DIR --estados PATH --mapa PATH --generator PATH
#
# DIR holds perinc, recinc, recper and recperinc. Needs root; installs
# slurm-wlm, zstd and xz-utils with apt-get where missing. Every daemon
# started is stopped and the scratch folder removed at the end, whatever
# happened.
# Exit status 0 when every check passed, 1 otherwise, 77 when not run (not root).
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
repo_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)

usage() {
    echo "usage: slurm_recipe_test.sh BUILD_DIR" >&2
    echo "       slurm_recipe_test.sh --tools DIR --estados PATH --mapa PATH --generator PATH" >&2
    exit 2
}
tools_dir='' estados='' mapa='' generator=''
if (($# == 1)); then
    tools_dir=$1/auxiliares/analisis/estados
    estados=$1/auxiliares/analisis/estados/front/estados
    mapa=$1/auxiliares/analisis/estados/mapa/estados-mapa
    generator=$1/tools/snapshot_generator
else
    while (($# > 0)); do
        (($# >= 2)) || usage
        case $1 in
            --tools) tools_dir=$2 ;;
            --estados) estados=$2 ;;
            --mapa) mapa=$2 ;;
            --generator) generator=$2 ;;
            *) usage ;;
        esac
        shift 2
    done
fi
[[ -n $tools_dir && -n $estados && -n $mapa && -n $generator ]] || usage
tools=(perinc recinc recper recperinc)
for program in "${tools[@]/#/$tools_dir/}" "$estados" "$mapa" "$generator"; do
    [[ -x $program ]] || { echo "slurm_recipe_test: no program $program" >&2; exit 2; }
done
tools_dir=$(cd -- "$tools_dir" && pwd)
estados_dir=$(cd -- "$(dirname -- "$estados")" && pwd)
estados=$estados_dir/${estados##*/}
mapa=$(cd -- "$(dirname -- "$mapa")" && pwd)/${mapa##*/}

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

need=()
command -v slurmctld >/dev/null || need+=(slurm-wlm)
command -v zstd >/dev/null || need+=(zstd)
command -v xz >/dev/null || need+=(xz-utils)
if ((${#need[@]} > 0)); then
    echo "== installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_log=$(mktemp)
    apt-get install -y -qq --no-install-recommends "${need[@]}" >"$apt_log" 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >"$apt_log" 2>&1; } ||
        { grep -v "^\(Selecting\|Preparing\|Unpacking\|(Reading\)" "$apt_log" | tail -60; rm -f "$apt_log"; die "apt-get could not install ${need[*]}"; }
    rm -f "$apt_log"
fi
# The runs kept compressed need a build that reads every form.
forms=$("$estados" --version)
for form in gzip zstd xz; do
    [[ " ${forms##*:} " == *" $form"[\ \)]* ]] ||
        die "this estados reads no $form snapshot ($forms): build it with zlib, libzstd and liblzma"
done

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
broken=7      # the run given a malformed record
cut_short=12  # on Slurm, the run whose compressed snapshot is cut short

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

# The snapshot files of run K: the first is the one the recipe must read
# (orbitas.sal, then .gz, .zst, .xz), the others hold another snapshot,
# which must be passed over. A run in kept_as has been given a snapshot of
# that one name since.
declare -A kept_as=()
snapshot_files() {
    if [[ -n ${kept_as[$1]-} ]]; then
        echo "${kept_as[$1]}"
        return
    fi
    case $1 in
        3) echo orbitas.sal.gz ;;
        5) echo orbitas.sal.zst ;;
        6) echo orbitas.sal.xz ;;
        8) echo orbitas.sal orbitas.sal.gz ;;
        9) echo orbitas.sal.zst orbitas.sal.xz ;;
        10) echo orbitas.sal.gz orbitas.sal.zst ;;
        *) echo orbitas.sal ;;
    esac
}
# Writes the plain snapshot PLAIN as the file NAME, compressed as its
# ending says, with the real programs.
#   store PLAIN NAME
store() {
    case $2 in
        *.gz) gzip -n -c -- "$1" >"$2" ;;
        *.zst) zstd -q -c -- "$1" >"$2" ;;
        *.xz) xz -c -- "$1" >"$2" ;;
        *) cp -- "$1" "$2" ;;
    esac
}

# Reference tables: each tool run directly on a plain copy of the snapshot
# each run is to be counted from, and estados-mapa's sums and maps of them.
echo "== $runs_count runs and their reference tables"
mkdir -p -- "$scratch/runs" "$scratch/ref/sums" "$scratch/other"
for ((k = 1; k <= runs_count; k++)); do
    run=$(run_name "$k")
    style=${styles[(k - 1) % ${#styles[@]}]}
    if ((k == broken || k == cut_short)); then style=long; fi
    mkdir -- "$scratch/runs/$run" "$scratch/ref/$run"
    "$generator" --blocks 20 --bodies 50 --seed "$((1000 + k))" --style "$style" \
        --output "$scratch/ref/$run/orbitas.sal"
    "$generator" --blocks 20 --bodies 50 --seed "$((5000 + k))" --style "$style" \
        --output "$scratch/other/$k.sal"
    read -r -a files <<<"$(snapshot_files "$k")"
    store "$scratch/ref/$run/orbitas.sal" "$scratch/runs/$run/${files[0]}"
    for name in "${files[@]:1}"; do store "$scratch/other/$k.sal" "$scratch/runs/$run/$name"; done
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
cp -- "$scratch/ref/$broken_run/orbitas.sal" "$scratch/good-orbitas.sal"
# The same snapshot with the a of its first small body written 1.2.3; the
# place estados must give for it: its line, the column of 1.2.3 on the line
# as awk writes it again, and its body record (one a line after the block
# header on line 3).
awk 'NR > 3 && !done && NF == 7 && $1 > 9 {
         $2 = "1.2.3"; done = 1
         print NR ":" length($1) + 2 ":", NR - 3 > "/dev/stderr"
     } { print }' "$scratch/good-orbitas.sal" >"$scratch/bad-orbitas.sal" 2>"$scratch/bad-place"
read -r bad_place bad_record <"$scratch/bad-place"
# estados' line for the malformed record of the snapshot SNAPSHOT.
bad_line() {
    echo "estados: $1:${bad_place} Bad real number in item 2 of list input (block 1 from line 3, body record $bad_record)"
}
mkdir -- "$scratch/bad"
cp -- "$scratch/bad-orbitas.sal" "$scratch/bad/orbitas.sal"
status=0
(cd -- "$scratch/bad" && "$tools_dir/perinc" >/dev/null 2>"$scratch/bad/report") || status=$?
if ((status != 2)) || ! grep -qxF 'Error: Bad real number in item 2 of list input' "$scratch/bad/report"; then
    die "perinc on the malformed snapshot: status $status, report $(cat "$scratch/bad/report")"
fi
# The cpus a Slurm task asks for, from task.sh: the workers it gives estados.
cpus_per_task=$(sed -n 's/^#SBATCH --cpus-per-task=\([0-9][0-9]*\)$/\1/p' "$repo_root/examples/cluster/task.sh")
[[ -n $cpus_per_task ]] || die "task.sh has no #SBATCH --cpus-per-task=N line"

# A copy of the recipe whose runs.txt lists the folders of RUNS_DIR (some
# relative to the recipe, some absolute, among comments and blank lines) and
# whose settings.sh says where estados is.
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
    sed -i "s|^ESTADOS_PATH=.*|ESTADOS_PATH=\"$estados_dir\"|" "$dir/settings.sh"
    grep -q "^ESTADOS_PATH=\"$estados_dir\"\$" "$dir/settings.sh" ||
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

# Every run of RUNS_DIR but SKIP holds the reference tables and an
# estados.ok naming the snapshot it was to be counted from and the four
# tables.
#   tables_right RUNS_DIR [SKIP...]
tables_right() {
    local runs_dir=$1 k run tool read ok=0
    local -a files
    shift
    for ((k = 1; k <= runs_count; k++)); do
        [[ " $* " == *" $k "* ]] && continue
        run=$(run_name "$k")
        for tool in "${tools[@]}"; do
            cmp -- "$scratch/ref/$run/$tool.sal" "$runs_dir/$run/$tool.sal" || ok=1
        done
        read -r -a files <<<"$(snapshot_files "$k")"
        read=$(sed -n '1s/^# tables of \(.*\) made by job .*/\1/p' "$runs_dir/$run/estados.ok" 2>/dev/null)
        if [[ $read != "${files[0]}" ]] || [[ $(sed 1d "$runs_dir/$run/estados.ok") != "$(printf '%s\n' "${tools[@]}")" ]]; then
            echo "$run: estados.ok: $(cat "$runs_dir/$run/estados.ok" 2>&1)"
            ok=1
        fi
    done
    return "$ok"
}

# A run folder holding its snapshots and nothing else: no table, mark or
# work folder.
only_snapshot() {
    [[ -z $(cd -- "$1" && find . -mindepth 1 ! -name 'orbitas.sal*' -printf '%P\n') ]]
}

# Every log of LOGS (a pattern) tells that estados count had the reader's
# workers JOBS.
#   workers_were JOBS LOG...
workers_were() {
    local jobs=$1 log ok=0
    shift
    for log; do
        head -n 1 -- "$log" | grep -qE "^estados: run [0-9]+ \(.*\): estados count --jobs $jobs --tables perinc,recinc,recper,recperinc orbitas\.sal(\.gz|\.zst|\.xz)?, on " ||
            { echo "$log: $(head -n 1 -- "$log")"; ok=1; }
    done
    return "$ok"
}

# The resubmission line failed.sh prints for the command NAME (submit.sh or
# local.sh).
#   failed_line RECIPE NAME
failed_line() {
    local out
    out=$("$1/failed.sh" || true)
    grep -E "^    .*/$2 --only [0-9,-]+\$" <<<"$out" | sed 's/^ *//'
}

# failed.sh's report of run K (from its "run K:" line to the next run's)
# shows LINE, estados' line, and then an estados check command for
# SNAPSHOT which, run as a user's shell splits it, ends with status 2 and
# tells LINE again.
#   failed_shows RECIPE K LINE SNAPSHOT
failed_shows() {
    local report command status=0 said
    local -a words=()
    report=$("$1/failed.sh" | awk -v k="$2" '/^run [0-9]+: / { on = $2 == k ":" } on' || true)
    grep -qxF "      $3" <<<"$report" || { echo "failed.sh on run $2: $report"; return 1; }
    command=$(sed -n 's/^    to read its snapshot again and see where it is bad: //p' <<<"$report")
    eval "words=($command)"
    [[ ${words[0]-} == "$estados" && ${words[1]-} == check && ${words[2]-} == "$4" && ${#words[@]} == 3 ]] ||
        { echo "failed.sh's check command for run $2: $command"; return 1; }
    said=$("${words[@]}" 2>&1 >/dev/null) || status=$?
    [[ $status == 2 && $said == "$3" ]] || { echo "$command: status $status, $said"; return 1; }
}

echo "== on one workstation: local.sh"
cp -R -- "$scratch/runs" "$scratch/local-runs"
make_recipe "$scratch/local" "$scratch/local-runs"
status=0
# (Inside a Slurm allocation too, local.sh shares out the cpus itself.)
SLURM_CPUS_PER_TASK=999 "$scratch/local/local.sh" -j 2 >"$scratch/local.out" 2>&1 || status=$?
check "local.sh ends with status 0" test "$status" -eq 0
check "local.sh: sums and maps equal those of the tools run directly" sums_right "$scratch/local"
check "local.sh: each run's tables equal the tools' own on the snapshot it was to read, compressed or not" \
    tables_right "$scratch/local-runs"
check "local.sh: sums/runs.txt lists the $runs_count runs" \
    test "$(grep -vc '^#' "$scratch/local/sums/runs.txt")" -eq "$runs_count"
check "local.sh -j 2: each estados count read with half the cpus" \
    workers_were "$(($(nproc) / 2 > 1 ? $(nproc) / 2 : 1))" "$scratch/local/logs/local-"*.out

cp -- "$scratch/bad-orbitas.sal" "$scratch/local-runs/$broken_run/orbitas.sal"
status=0
"$scratch/local/local.sh" >"$scratch/local.out" 2>&1 || status=$?
check "local.sh with a malformed record fails" test "$status" -ne 0
check "local.sh with a malformed record leaves the earlier sums as they were" sums_right "$scratch/local"
check "local.sh with a malformed record leaves no half-made sums" \
    test -z "$(find "$scratch/local" -maxdepth 1 -name '.sums-*')"
check "local.sh: the failed run has no tables, mark nor work folder left" \
    only_snapshot "$scratch/local-runs/$broken_run"
local_bad=$(bad_line "$scratch/local-runs/$broken_run/orbitas.sal")
check "local.sh: the log of the failed run holds estados' line with the place" \
    grep -qxF "$local_bad" "$scratch/local/logs/local-$broken.out"
check "local.sh: and a line naming the run folder and estados count's status" \
    grep -qE "^estados: run $broken \(.*/$broken_run\): estados count ended with status 2\$" \
    "$scratch/local/logs/local-$broken.out"
check "failed.sh shows that line, and an estados check command that tells it again" \
    failed_shows "$scratch/local" "$broken" "$local_bad" "$scratch/local-runs/$broken_run/orbitas.sal"
again=$(failed_line "$scratch/local" local.sh || true)
check "failed.sh names run $broken alone for local.sh" test "$again" = "$scratch/local/local.sh --only $broken"
# sum.sh itself refuses a run without its mark.
mv -- "$scratch/local-runs/run03/estados.ok" "$scratch/run03.ok"
status=0
"$scratch/local/sum.sh" "$scratch/local" "$estados" "${tools[@]}" >"$scratch/sum.out" 2>&1 || status=$?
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
check "local.sh --only $broken: its one estados count read with every cpu" \
    workers_were "$(nproc)" "$scratch/local/logs/local-$broken.out"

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
# A run folder without any of the snapshot's names: nothing is run.
mv -- "$scratch/local-runs/run05/orbitas.sal.zst" "$scratch/local-runs/run05/orbitas.zst"
status=0
"$scratch/local/local.sh" >"$scratch/local.out" 2>&1 || status=$?
check "local.sh refuses a run folder without a snapshot, naming it" \
    grep -qE "^local.sh: run 5: no snapshot in .*/run05 \(none of orbitas.sal orbitas.sal.gz orbitas.sal.zst orbitas.sal.xz\)\$" \
    "$scratch/local.out"
check "and ends with status 1, writing no sums" test "$status" -eq 1 -a ! -e "$scratch/local/sums"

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
# Room for two tasks at once however few cpus the machine has: the node
# takes the cpus slurm.conf gives it (config_overrides).
node_cpus=$(nproc)
((node_cpus >= 2 * cpus_per_task)) || node_cpus=$((2 * cpus_per_task))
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
SlurmdParameters=config_overrides
NodeName=$node NodeAddr=127.0.0.1 CPUs=$node_cpus State=UNKNOWN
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
# "K COMPLETED 0:0" for each run K of RUNS (numbers apart by blanks), but
# the line EXCEPT ("K STATE EXITCODE") for its run.
#   expected_states RUNS [EXCEPT...]
expected_states() {
    local runs=$1 k line except
    shift
    for k in $runs; do
        line="$k COMPLETED 0:0"
        for except; do [[ ${except%% *} == "$k" ]] && line=$except; done
        echo "$line"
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
    test "$(array_states "$array_id")" = "$(expected_states "$(seq 1 "$runs_count")")"
check "the summing job COMPLETED" test "$(job_state "$sum_id")" = COMPLETED
check "sums and maps equal those of the tools run directly" sums_right "$cluster"
check "each run's tables equal the tools' own on the snapshot it was to read, compressed or not" \
    tables_right "$scratch/runs"
check "each estados count read with the $cpus_per_task cpus of its task (SLURM_CPUS_PER_TASK)" \
    workers_were "$cpus_per_task" "$cluster/logs/estados-${array_id}_"*.out
check "no task wrote into the folder it was submitted from" test -z "$(ls -A -- "$scratch/elsewhere")"

cut_run=$(run_name "$cut_short")
echo "== run $broken with a malformed record in its xz snapshot, run $cut_short's gzip snapshot cut short"
rm -rf -- "$cluster/sums"
rm -- "$scratch/runs/$broken_run/orbitas.sal" "$scratch/runs/$cut_run/orbitas.sal"
store "$scratch/bad-orbitas.sal" "$scratch/runs/$broken_run/orbitas.sal.xz"
gzip -n -c -- "$scratch/ref/$cut_run/orbitas.sal" >"$scratch/whole.gz"
head -c "$(($(stat -c %s -- "$scratch/whole.gz") / 2))" -- "$scratch/whole.gz" >"$scratch/runs/$cut_run/orbitas.sal.gz"
SECONDS=0
submit "$cluster"
wait_jobs
echo "   (${SECONDS} s from submission to the end of the last task)"
check "tasks $broken and $cut_short FAILED with estados' exit code 2, the others COMPLETED" \
    test "$(array_states "$array_id")" = \
    "$(expected_states "$(seq 1 "$runs_count")" "$broken FAILED 2:0" "$cut_short FAILED 2:0")"
check "the summing job was CANCELLED" test "$(job_state "$sum_id")" = CANCELLED
check "the summing job never ran (no log)" test ! -e "$cluster/logs/estados-sum-$sum_id.out"
check "no sums written" test ! -e "$cluster/sums"
log=$cluster/logs/estados-${array_id}_$broken.out
cluster_bad=$(bad_line "$scratch/runs/$broken_run/orbitas.sal.xz")
check "the log of task $broken holds estados' line with the place in the decompressed text" \
    grep -qxF "$cluster_bad" "$log"
check "and a line naming the run folder and estados count's status" \
    grep -qE "^estados: run $broken \(.*/$broken_run\): estados count ended with status 2\$" "$log"
check "failed.sh shows that line, and an estados check command that tells it again" \
    failed_shows "$cluster" "$broken" "$cluster_bad" "$scratch/runs/$broken_run/orbitas.sal.xz"
cut_said=$(grep -E "^estados: .*/$cut_run/orbitas\.sal\.gz:[0-9]+:[0-9]+: gzip: .* \(block [0-9]+ from line [0-9]+, body record [0-9]+\)\$" \
    "$cluster/logs/estados-${array_id}_$cut_short.out" || true)
check "the log of task $cut_short holds estados' line: gzip's reason and the place it was cut" test -n "$cut_said"
check "failed.sh shows that line too" grep -qxF "      $cut_said" <<<"$("$cluster/failed.sh" || true)"
for k in "$broken" "$cut_short"; do
    check "run $k has no tables, mark nor work folder left" only_snapshot "$scratch/runs/$(run_name "$k")"
done
check "the other runs' tables equal the tools' own" tables_right "$scratch/runs" "$broken" "$cut_short"
again=$(failed_line "$cluster" submit.sh || true)
check "failed.sh names runs $broken and $cut_short alone for submit.sh" \
    test "$again" = "$(printf '%q' "$cluster/submit.sh") --only $broken,$cut_short"

echo "== runs $broken and $cut_short mended and submitted alone with failed.sh's command"
store "$scratch/good-orbitas.sal" "$scratch/runs/$broken_run/orbitas.sal.xz"
mv -- "$scratch/whole.gz" "$scratch/runs/$cut_run/orbitas.sal.gz"
kept_as[$broken]=orbitas.sal.xz kept_as[$cut_short]=orbitas.sal.gz
SECONDS=0
again_words=()
eval "again_words=($again)"  # the line as a user's shell splits it
submit "${again_words[0]%/submit.sh}" "${again_words[@]:1}"
wait_jobs
echo "   (${SECONDS} s from submission to the end of the summing job)"
check "the array held tasks $broken and $cut_short alone, and they COMPLETED" \
    test "$(array_states "$array_id")" = "$(expected_states "$broken $cut_short")"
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
