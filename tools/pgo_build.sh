#!/bin/sh
# Builds the game profile-guided: an instrumented Release build runs the test
# disc (every scene, recompiled and interpreted, and the disc benchmark
# briefly) to count where the time goes, then the same folder is built again,
# optimised with those counts. Both link-time optimise too: inlining across
# files pays most when the counts say which calls are hot. The optimised
# programs give the same output as the plain build; only code layout and
# inlining change, and the script checks that by running every scene again
# and comparing pictures, sound and memory with the training runs.
#
# Both steps build in one folder on purpose: the compiler checks each
# function's counts against its source position, file name included, and
# headers are reached through the build folder's own include roots
# (build/layers/...), as are the translated sources under build/rc, so a
# second folder would name them differently and the counts would not match.
#
# Usage: tools/pgo_build.sh [-j JOBS] [OUT_DIR [CMAKE_ARGS...]]
# (OUT_DIR defaults to build-pgo beside the sources; CMAKE_ARGS go to both
# configures, -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF leaves out the
# link-time step; JOBS defaults to the number of cores). Wrap it in taskset to
# keep it on given cores.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
usage() {
    echo "usage: tools/pgo_build.sh [-j JOBS] [OUT_DIR [CMAKE_ARGS...]]" >&2
    exit 2
}
jobs=${JOBS:-}
while [ $# -gt 0 ]; do
    case $1 in
    -j | --jobs)
        [ $# -ge 2 ] || usage
        jobs=$2
        shift 2
        ;;
    -j*) jobs=${1#-j}; shift ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    -h | --help) usage ;;
    *) break ;;
    esac
done
[ -n "$jobs" ] || jobs=$(nproc)
case $jobs in
'' | *[!0-9]* | 0) echo "pgo_build: the number of jobs must be a whole number from 1 up, not '$jobs'" >&2; exit 2 ;;
esac
out=$src/build-pgo
case ${1:-} in
'') ;;
-*) ;;
*) out=$1; shift ;;
esac
for arg in "$@"; do
    case $arg in
    -*) ;;
    *) echo "pgo_build: '$arg' is no CMake option (one build folder is taken, then options such as -DNAME=VALUE)" >&2; exit 2 ;;
    esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
profile=$out/pgo-profile
runs=$out/pgo-runs

cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DCK_PGO=generate -DCK_PGO_DIR="$profile" "$@"
# Objects of an earlier optimised build carry no counters.
cmake --build "$out" --target clean
cmake --build "$out" -j "$jobs" --target copperkettle ck_bench_disc

# Counts from the build's own recording run or an older training would skew or
# no longer match the code, so the training starts from none.
rm -rf "$profile" "$runs"
mkdir -p "$runs"
scene_disc() {
    if [ "$1" = 8 ]; then echo "$out/testdisc/ckt.cue"; else echo "$out/testdisc/ckt.iso"; fi
}
# Runs every scene both ways; $1 names the run (train or check).
run_scenes() {
    for scene in 0 1 2 3 4 5 6 7 8 9; do
        # The scene, then the pad moving the sprite for a while.
        printf '0 W fff0ff %02x\n60 8\n120 2\n180 0\n' "$scene" >"$runs/scene$scene.txt"
        for mode in recompiled interpreted; do
            flag=
            [ "$mode" = interpreted ] && flag=--interp
            name=$runs/$1-scene$scene-$mode
            rm -f "$name.bram"
            "$out/copperkettle" --frames 400 $flag --script "$runs/scene$scene.txt" --bram "$name.bram" \
                --wav "$name.wav" --hashlog "$name.hash" --shot 399 --shotprefix "$name" \
                "$(scene_disc "$scene")" >/dev/null
        done
    done
}
echo "pgo_build: training on every scene of the test disc"
run_scenes train
"$out/ck_bench_disc" --benchmark_min_time=0.05 >/dev/null

cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DCK_PGO=use -DCK_PGO_DIR="$profile" "$@"
# Objects compiled with the counters would not all be rebuilt for the counts.
cmake --build "$out" --target clean
cmake --build "$out" -j "$jobs" --target copperkettle copperkettle_installer ck_bench_disc

echo "pgo_build: checking the optimised program against the training runs"
run_scenes check
differ=0
for train in "$runs"/train-*; do
    check=$runs/check-${train#"$runs"/train-}
    if ! cmp -s "$train" "$check"; then
        echo "pgo_build: $(basename "$check") differs from the training run's" >&2
        differ=1
    fi
done
if [ "$differ" != 0 ]; then
    echo "pgo_build: the optimised programs do not give the same output; do not use them" >&2
    exit 1
fi
echo "pgo_build: the optimised programs are in $out"
