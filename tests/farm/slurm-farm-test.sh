#!/usr/bin/env bash
# Runs frame ranges through a real Slurm: starts a one-node cluster on loopback (munged,
# slurmctld and slurmd from Debian's packages, with private sockets, ports and spool folders),
# submits a small range with tools/scheduler/kobu-slurm-submit, waits, and checks every
# frame's cloud and every task's state and exit code. The packages are installed when missing;
# the test is skipped, saying why, only where they cannot be.
#
# Usage: tests/farm/slurm-farm-test.sh [BUILD_DIR]   (as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
genptc=$build/src/tools/hxKobuGenPTC/hxKobuGenPTC
fur_tool=$build/src/tools/hxKobuFur/hxKobuFur
submit=$root/tools/scheduler/kobu-slurm-submit
packages=(munge slurmctld slurmd slurm-client)
wait_seconds=${KOBU_SLURM_WAIT:-180}

say() { echo "slurm-farm-test: $*"; }
skip() {
    say "SKIPPED: $*"
    exit 0
}
fail() {
    say "FAILED: $*" >&2
    exit 1
}

[[ -x $genptc && -x $fur_tool ]] || fail "build the tools first (looked in $build)"

# Installs the packages with apt, keeping the packages' own services from starting: this test
# runs its daemons privately.
install_packages() {
    [[ $(id -u) -eq 0 ]] || return 1
    command -v apt-get > /dev/null || return 1
    local policy=/usr/sbin/policy-rc.d added_policy=0 status=0
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' > "$policy"
        chmod +x "$policy"
        added_policy=1
    fi
    say "installing ${packages[*]}"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${packages[@]}"; } > /dev/null 2>&1 < /dev/null || status=$?
    if ((added_policy)); then
        rm -f "$policy"
    fi
    return "$status"
}

have_slurm() {
    local program
    for program in munged slurmctld slurmd sbatch squeue scontrol sinfo; do
        command -v "$program" > /dev/null || return 1
    done
}

# The daemons live in /usr/sbin, which a non-login root shell may lack.
export PATH=$PATH:/usr/sbin
if ! have_slurm; then
    install_packages || skip "Slurm and munge are not installed and cannot be installed here (needs root and apt-get: ${packages[*]})"
    have_slurm || skip "the packages ${packages[*]} did not provide munged, slurmctld, slurmd and the Slurm clients"
fi
[[ $(id -u) -eq 0 ]] || skip "starting slurmd needs root"

work=$(mktemp -d /tmp/kobu-slurm.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
    if [[ ${KOBU_SLURM_KEEP:-0} == 1 ]]; then
        say "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

show_logs() {
    local log
    for log in "$work"/*.log; do
        echo "---- $log" >&2
        tail -n 30 "$log" >&2 || true
    done
}

# ---- munge: a private key and socket --------------------------------------------------------
mkdir -m 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge/munge.key"
munge_socket=$work/munge/munge.socket
munged --foreground --force --socket="$munge_socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" \
    --seed-file="$work/munge/munged.seed" 2> "$work/munged-stderr.log" &
pids+=($!)

# ---- Slurm: one node on loopback --------------------------------------------------------------
port=${KOBU_SLURM_PORT:-16817}
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=kobutest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MinJobAge=3600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=kobu Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF

for _ in $(seq 50); do
    [[ -S $munge_socket ]] && break
    sleep 0.1
done
[[ -S $munge_socket ]] || { show_logs; fail "munged did not start"; }
# In the foreground (-D) so that this script owns them and stops them by their process ids.
slurmctld -D -i -f "$SLURM_CONF" 2> "$work/slurmctld-stderr.log" &
pids+=($!)
slurmd -D -N localhost -f "$SLURM_CONF" 2> "$work/slurmd-stderr.log" &
pids+=($!)

deadline=$((SECONDS + 60))
until [[ $(sinfo -h -n localhost -o %t 2> /dev/null) == idle ]]; do
    ((SECONDS < deadline)) || { show_logs; fail "the node did not become idle: $(sinfo 2>&1)"; }
    sleep 1
done
say "one-node Slurm is up"

# ---- A groom whose roots are as wide as the time ----------------------------------------------
cd "$work"
printf 'v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 4 3 2\n' > quad.obj
cat > graph.xml <<'GRAPH'
<kobu root="width1" seed="3"/>
<import1 type="import"><id value="1"/><geometry value="body"/></import1>
<scatter1 type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="100"/></scatter1>
<grow1 type="grow"><id value="3"/><input0 value="2"/></grow1>
<width1 type="width"><id value="4"/><input0 value="3"/><baseWidth value="0.01 * $time"/></width1>
GRAPH
"$fur_tool" build -o groom.fur --graph graph.xml --mesh body=quad.obj --frames 1:10 > /dev/null

# Frames 1, 3, 5, 7, 9 in chunks of two: tasks 0 (1, 3), 1 (5, 7) and 2 (9).
mkdir clouds
good=$("$submit" --exporter "$genptc" --frames 1:10:2 --chunk 2 --job-name kobu-good \
    --sbatch --output="$work/good-%a.out" -- groom.fur clouds/groom.%04d.ply)
# The same into a folder that does not exist: every task must fail with the exporter's status 3.
bad=$("$submit" --exporter "$genptc" --frames 1:2 --chunk 1 --job-name kobu-bad \
    --sbatch --output="$work/bad-%a.out" -- groom.fur missing/groom.%04d.ply)
say "submitted jobs $good and $bad"

wait_for_jobs() {
    local deadline=$((SECONDS + wait_seconds))
    while [[ -n $(squeue -h -j "$1" -o %i 2> /dev/null) ]]; do
        ((SECONDS < deadline)) || { show_logs; squeue >&2; fail "jobs still queued after $wait_seconds s"; }
        sleep 1
    done
}
wait_for_jobs "$good,$bad"

# Every task's "JobState ExitCode" of a job, one line per task in task order.
task_states() {
    scontrol -o show job "$1" | sed -E 's/.*ArrayTaskId=([0-9]+) .*JobState=([A-Z_]+) .*ExitCode=([0-9:]+) .*/\1 \2 \3/' |
        sort -n | cut -d' ' -f2-
}
expect_states() {
    local job=$1 expected=$2 actual
    actual=$(task_states "$job")
    [[ $actual == "$expected" ]] || { cat "$work"/*.out >&2; fail "job $job tasks: expected
$expected
got
$actual"; }
}
expect_states "$good" $'COMPLETED 0:0\nCOMPLETED 0:0\nCOMPLETED 0:0'
expect_states "$bad" $'FAILED 3:0\nFAILED 3:0'

# Retrying is left to Slurm: once the folder exists, requeueing the failed task 0 writes its cloud.
mkdir missing
scontrol requeue "${bad}_0"
# Slurm holds a requeued task back for a while before starting it again; this test need not wait.
scontrol update JobId="${bad}_0" StartTime=now
wait_for_jobs "$bad"
expect_states "$bad" $'COMPLETED 0:0\nFAILED 3:0'
[[ -f missing/groom.0001.ply && ! -e missing/groom.0002.ply ]] || fail "the requeued task did not write frame 1 alone"

# Every frame's cloud is the one a local run at that frame writes.
for frame in 1 3 5 7 9; do
    name=$(printf 'groom.%04d.ply' "$frame")
    [[ -f clouds/$name ]] || fail "no cloud for frame $frame"
    "$genptc" --time "$frame" groom.fur "local-$name" > /dev/null
    cmp -s "clouds/$name" "local-$name" || fail "the farm's cloud of frame $frame differs from a local run"
done
extra=$(find clouds -type f | sort | tr '\n' ' ')
[[ $extra == "clouds/groom.0001.ply clouds/groom.0003.ply clouds/groom.0005.ply clouds/groom.0007.ply clouds/groom.0009.ply " ]] ||
    fail "unexpected files in clouds: $extra"
cmp -s clouds/groom.0001.ply clouds/groom.0003.ply && fail "frames 1 and 3 were evaluated at the same time"
grep -q "Frame 3: wrote clouds/groom.0003.ply." good-0.out || fail "task 0 did not log frame 3: $(cat good-0.out)"
say "passed: 5 frames in 3 tasks COMPLETED, 2 failing tasks FAILED with exit code 3, a requeued task COMPLETED"
