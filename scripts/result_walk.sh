#!/usr/bin/env bash
# Longer random walks of crew actions through the window than CI runs:
#   scripts/result_walk.sh [FIRST_SEED] [SEEDS] [STEPS]
# e.g. scripts/result_walk.sh 100 20 300 walks seeds 100..119, 300 steps each.
# A failure prints its seed and steps, to replay with the same arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
first="${1:-1}" count="${2:-10}" steps="${3:-300}"
cmake --build build --target ui_result_walk >/dev/null
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
seeds="$(seq -s, "$first" $((first + count - 1)))"
PELQUOR_WALK_SEEDS="$seeds" PELQUOR_WALK_STEPS="$steps" ./build/bin/ui_result_walk
