#!/usr/bin/env bash
# Runs every libFuzzer target (or those named) for a given time, side by side, and reports what
# each did.
#
#   fuzz/run.sh [-t SECONDS] [-j WORKERS] [-b BUILD_DIR] [-o OUT_DIR] [TARGET...]
#
#   -t  how long each target runs, in seconds of wall time (default 300)
#   -j  worker processes in all, shared out among the targets by what an input of each costs;
#       every target gets at least one, so there are never fewer than targets (default 8)
#   -b  the clang build with -DPARVANE_LIBFUZZER=ON -DPARVANE_SANITIZE=ON (default build-fuzz);
#       made and brought up to date here
#   -o  where corpora, findings and logs are kept (default fuzz-out): OUT/corpus/TARGET grows
#       from run to run, OUT/findings/TARGET holds what libFuzzer wrote for a fault, OUT/logs the
#       workers' output
#
# Each target starts from its own seed corpus (the runner's --write-seeds), the .VOC targets also
# from the sample files, and from what earlier runs kept. The workers of a target share its
# corpus. At the end a table gives each target's executions, its executions a second per worker
# and its findings, and the totals; the exit status is 1 when there is a finding. A finding
# replays with the plain runner: BUILD_DIR/fuzz/fuzz_TARGET_runner FILE.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
seconds=300
workers=8
build=$source_dir/build-fuzz
out=$source_dir/fuzz-out
while getopts "t:j:b:o:h" option; do
    case $option in
    t) seconds=$OPTARG ;;
    j) workers=$OPTARG ;;
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build=$(realpath -m "$build")
out=$(realpath -m "$out")

# What one input of each target costs, roughly, against the cheapest: the share of workers.
declare -A weight=([voc_file]=3 [raw_file]=2 [file_dialog]=2 [port_traffic]=1 [card_setting]=1
                   [voc_load]=1 [win_ini]=1 [rate_field]=1)
# Options a target needs beyond the common ones. The dialog's toolkit keeps caches for the
# process, which libFuzzer's check after each input would take for leaks (the check at exit, with
# the suppressions, still runs).
declare -A extra=([file_dialog]="-detect_leaks=0")

if [[ ! -f $build/CMakeCache.txt ]]; then
    CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPARVANE_SANITIZE=ON -DPARVANE_LIBFUZZER=ON -DPARVANE_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$workers" --target fuzz_targets >/dev/null
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || mapfile -t targets < "$build/fuzz/targets.txt"
for t in "${targets[@]}"; do
    [[ -x $build/fuzz/fuzz_$t ]] || { echo "no libFuzzer target $t in $build" >&2; exit 2; }
done

# One worker each, then each further one to the target with the most weight per worker.
declare -A count
for t in "${targets[@]}"; do count[$t]=1; done
started=${#targets[@]}
while ((started < workers)); do
    best=${targets[0]}
    for t in "${targets[@]}"; do
        ((${weight[$t]:-1} * count[$best] > ${weight[$best]:-1} * count[$t])) && best=$t
    done
    count[$best]=$((count[$best] + 1))
    started=$((started + 1))
done

stamp=$(date +%Y%m%d-%H%M%S)
logs=$out/logs/$stamp
mkdir -p "$logs"
pids=()
for t in "${targets[@]}"; do
    corpus=$out/corpus/$t seeds=$out/seeds/$t findings=$out/findings/$t
    mkdir -p "$corpus" "$findings"
    rm -rf "$seeds" && mkdir -p "$seeds"
    "$build/fuzz/fuzz_${t}_runner" --write-seeds "$seeds" >/dev/null
    [[ $t == voc_* ]] && cp "$source_dir"/samples/*.voc "$seeds"/
    max_len=$("$build/fuzz/fuzz_${t}_runner" --max-length)
    for ((w = 0; w < count[$t]; ++w)); do
        # shellcheck disable=SC2086 # the extra options are words
        (cd "$findings" && exec "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=60 \
            -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" \
            ${extra[$t]:-} "$corpus" "$seeds") >"$logs/$t.$w.log" 2>&1 &
        pids+=($!)
    done
done
echo "fuzz: ${#targets[@]} targets, $started workers, ${seconds} s; logs in $logs"
for pid in "${pids[@]}"; do wait "$pid" || true; done

# Executions of a worker: its final count, or the last status line of one stopped by a fault.
executions() {
    local n
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
    [[ -n $n ]] || n=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$1" | tail -1)
    echo "${n:-0}"
}

status=0 all=0
printf '%-14s %8s %14s %14s %9s\n' target workers executions "per s, worker" findings
for t in "${targets[@]}"; do
    sum=0
    for ((w = 0; w < count[$t]; ++w)); do sum=$((sum + $(executions "$logs/$t.$w.log"))); done
    found=$(find "$out/findings/$t" -maxdepth 1 -type f -newer "$logs" | wc -l)
    [[ $found -eq 0 ]] || status=1
    printf '%-14s %8d %14d %14d %9d\n' "$t" "${count[$t]}" "$sum" \
        $((sum / (seconds * count[$t]))) "$found"
    all=$((all + sum))
done
printf '%-14s %8d %14d\n' all "$started" "$all"
exit $status
