#!/bin/sh
# Times korvo-render against XaoS's batch render of the same 1024x768 views at 1000
# iterations, one thread and all threads, best of several runs each (process start and the
# PNG written included on both sides), and prints the ratio side by side.
#   bench/vs-xaos.sh [BUILD_DIR] [RUNS]
# BUILD_DIR (default build) needs korvo-render and bench/view_figure (-DKORVO_BENCH=ON).
# XaoS comes from Debian's xaos package, installed here when missing.
set -eu

build=${1:-build}
runs=${2:-5}
render=$build/src/cli/korvo-render
viewfig=$build/bench/view_figure
for f in "$render" "$viewfig"; do
    [ -x "$f" ] || { echo "vs-xaos: $f missing (build with -DKORVO_BENCH=ON)" >&2; exit 1; }
done

if ! command -v xaos >/dev/null 2>&1; then
    echo "vs-xaos: installing xaos" >&2
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q xaos >/dev/null
    else
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q xaos >/dev/null
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
cores=$(nproc)

# Best wall time in seconds of `runs` runs of the command.
best() {
    b=
    i=0
    while [ "$i" -lt "$runs" ]; do
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "vs-xaos: failed: $*" >&2; exit 1; }
        t1=$(date +%s.%N)
        b=$(echo "$t0 $t1 ${b:-}" | awk '{d = $2 - $1; if ($3 != "" && $3 < d) d = $3; printf "%.4f", d}')
        i=$((i + 1))
    done
    echo "$b"
}

# scene name, real min, real max, imaginary min, imaginary max, korvo's scan (0 line by
# line, 1 solid guessing)
scene() {
    name=$1 rmin=$2 rmax=$3 imin=$4 imax=$5
    "$viewfig" "$work/$name.kv" "$rmin" "$rmax" "$imin" "$imax" 1000 "$6"
    awk -v a="$rmin" -v b="$rmax" -v c="$imin" -v d="$imax" 'BEGIN {
        printf "(initstate)\n(formula %cmandel)\n(maxiter 1000)\n", 39
        printf "(view %.17g %.17g %.17g %.17g)\n(usleep 10000)\n", (a + b) / 2, (c + d) / 2, b - a, d - c
    }' >"$work/$name.xaf"
    for t in 1 "$cores"; do
        k=$(best "$render" "$work/$name.kv" -o "$work/k.png" --threads "$t")
        rm -f "$work"/x*.png
        x=$(best xaos -render "$work/$name.xaf" -size 1024x768 -renderimage 256 -threads "$t" \
            -basename "$work/x")
        [ -s "$work/x000000.png" ] || { echo "vs-xaos: xaos wrote no picture" >&2; exit 1; }
        echo "$name $t $k $x" | awk '{printf "%-12s %7d %14.1f %10.1f %8.1f\n", $1, $2, $3 * 1e3, $4 * 1e3, $4 / $3}'
    done
}

printf "%-12s %7s %14s %10s %8s\n" view threads "korvo-render" xaos "ratio"
printf "%-12s %7s %14s %10s %8s\n" "" "" "ms" ms "x"
scene full-line -2.5 1.0 -1.3125 1.3125 0
scene full-guess -2.5 1.0 -1.3125 1.3125 1
scene zoom-line -0.743693887037151 -0.743593887037151 0.13178840420533 0.13186340420533 0
