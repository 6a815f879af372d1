#!/usr/bin/env bash
# The machine's ceiling for a frame against one process on all threads: N one-thread
# plot_bench processes of one scene started together (each reports its best frame of about a
# second), then the same scene on N threads in one process.
#   bench/ceiling.sh BUILD_DIR SCENE [N] [PLOT_BENCH]
# SCENE is plot_bench's --only text ("full 1000 tess"); PLOT_BENCH another plot_bench binary
# to time (an older build), BUILD_DIR's by default.
set -euo pipefail
build=${1:?build directory}
scene=${2:?scene}
n=${3:-15}
bench=${4:-$build/bench/plot_bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for i in $(seq 1 "$n"); do
  "$bench" --threads 1 --no-loop --only "$scene" > "$out/$i.txt" &
done
wait
# A frame row's threads and milliseconds follow the kernel's name.
frame='index($0, s) == 1 { for (k = 1; k < NF; k++) if ($k ~ /^(avx512|avx2|sse2|loop)$/ && $(k + 1) == t) { print $(k + 2); exit } }'
best=$(for i in $(seq 1 "$n"); do awk -v s="$scene" -v t=1 "$frame" "$out/$i.txt"; done | sort -n)
median=$(echo "$best" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "one-thread processes side by side, best frame each (ms): $(echo $best | tr '\n' ' ')"
echo "median $median ms; the machine's ceiling for $n: $(awk -v m="$median" -v n="$n" 'BEGIN { printf "%.2f", m / n }') ms a frame"
many=$("$bench" --threads "$n" --no-loop --only "$scene" | awk -v s="$scene" -v t="$n" "$frame")
echo "one process on $n threads: $many ms a frame"
