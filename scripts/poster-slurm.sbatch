#!/usr/bin/env bash
#SBATCH --output=korvo-%A_%a.out
# One piece of a poster for a task of a Slurm job array (see poster-slurm): task I of N
# renders the I-th band of rows on the CPUs of its task, keeping a piece finished before.
#   sbatch --array=1-N poster-slurm.sbatch STEM korvo-render-options...
set -euo pipefail
stem=$1
shift
exec "${KORVO_RENDER:-korvo-render}" --threads "${SLURM_CPUS_PER_TASK:-1}" "$@" --quiet --resume --tile "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  -o "${stem}_piece_$SLURM_ARRAY_TASK_ID.png"
