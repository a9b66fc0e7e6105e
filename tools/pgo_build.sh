#!/bin/sh
# Builds the game profile-guided: an instrumented Release build runs the test
# disc (every scene, recompiled and interpreted, and the disc benchmark
# briefly) to count where the time goes, then the optimised Release build is
# compiled with those counts. Both link-time optimise too: inlining across
# files pays most when the counts say which calls are hot. The optimised
# programs give the same output as the plain build; only code layout and
# inlining change.
# Usage: tools/pgo_build.sh [TRAIN_DIR [OUT_DIR [CMAKE_ARGS...]]]
# (defaults build-pgo-train and build-pgo beside the sources; CMAKE_ARGS go to
# both configures, -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF leaves out the
# link-time step; JOBS sets the parallel jobs). Wrap it in taskset to keep it
# on given cores.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
train=${1:-$src/build-pgo-train}
out=${2:-$src/build-pgo}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
jobs=${JOBS:-$(nproc)}
mkdir -p "$train" "$out"
train=$(cd "$train" && pwd)
out=$(cd "$out" && pwd)
profile=$train/profile

cmake -S "$src" -B "$train" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DCK_PGO=generate -DCK_PGO_DIR="$profile" "$@"
cmake --build "$train" -j "$jobs" --target copperkettle ck_bench_disc

# Counts from the build's own recording run or an older training would skew or
# no longer match the code, so the training starts from none.
rm -rf "$profile"
runs=$train/pgo-runs
rm -rf "$runs"
mkdir -p "$runs"
for scene in 0 1 2 3 4 5 6 7 8 9; do
    disc=$train/testdisc/ckt.iso
    [ "$scene" = 8 ] && disc=$train/testdisc/ckt.cue
    # The scene, then the pad moving the sprite for a while.
    printf '0 W fff0ff %02x\n60 8\n120 2\n180 0\n' "$scene" >"$runs/scene$scene.txt"
    for mode in recompiled interpreted; do
        flag=
        [ "$mode" = interpreted ] && flag=--interp
        echo "pgo_build: training on scene $scene, $mode"
        "$train/copperkettle" --frames 400 $flag --script "$runs/scene$scene.txt" --bram "$runs/bram$scene" \
            --wav "$runs/scene$scene-$mode.wav" "$disc" >/dev/null
    done
done
"$train/ck_bench_disc" --benchmark_min_time=0.05 >/dev/null

cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DCK_PGO=use -DCK_PGO_DIR="$profile" "$@"
# Objects compiled with an earlier profile would not be rebuilt for a new one.
cmake --build "$out" --target clean
cmake --build "$out" -j "$jobs" --target copperkettle copperkettle_installer ck_bench_disc
echo "pgo_build: the optimised programs are in $out"
