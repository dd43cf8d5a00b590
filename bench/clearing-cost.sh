#!/usr/bin/env bash
# What the program's clearing of freed blocks costs outside a request: the objects page of 5,000
# objects, the Digital IDs section's first listing of 20,000 certificates and the GUI thread's step
# for a reply just under the size read off that thread, each in the program as shipped and in a
# build without the program's free() and realloc() (-DKEYSTEAD_FREED_BLOCK_CLEARING=OFF), the two
# run in turn so that the machine's load weighs on each alike.
#
#   bash bench/clearing-cost.sh [ROUNDS]
#
# Builds Release benchmarks into build-bench/ (or KEYSTEAD_BENCH_DIR) and
# build-bench-unwiped/ (or KEYSTEAD_BENCH_UNWIPED_DIR). Each round runs each benchmark once in each
# build, five runs a process; a row gives the median of the rounds' medians and the worst run of
# all, as shipped over unwiped.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

ROUNDS=${1:-3}
SHIPPED=${KEYSTEAD_BENCH_DIR:-build-bench}
UNWIPED=${KEYSTEAD_BENCH_UNWIPED_DIR:-build-bench-unwiped}
TARGETS=(bench_ui_token_objects bench_ui_digital_ids bench_enrolment_reply_step)

KEYSTEAD_BUILD_TYPE=Release configure_build_folder "$SHIPPED" -DKEYSTEAD_BUILD_BENCH=ON -DKEYSTEAD_FREED_BLOCK_CLEARING=ON
KEYSTEAD_BUILD_TYPE=Release configure_build_folder "$UNWIPED" -DKEYSTEAD_BUILD_BENCH=ON -DKEYSTEAD_FREED_BLOCK_CLEARING=OFF
for folder in "$SHIPPED" "$UNWIPED"; do
    cmake --build "$folder" --parallel "$(nproc)" --target "${TARGETS[@]}"
done

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# name | program | filter | the counters of its wall and CPU time
CASES=(
    "objects page, 5,000|bench/ui/bench_ui_token_objects|^BM_ObjectsPage/5000/|ms cpu_ms worst_ms worst_cpu_ms"
    "Digital IDs first listing, 20,000|bench/ui/bench_ui_digital_ids|^BM_DigitalIdsListChanged/shape:0/count:20000/|ms cpu_ms worst_ms worst_cpu_ms"
    "reply step, order just under 128 KiB|bench/enrolment/bench_enrolment_reply_step|^BM_ReplyStep/2/|handled_ms step_cpu_ms step_max_ms step_cpu_ms"
)

for round in $(seq 1 "$ROUNDS"); do
    for entry in "${CASES[@]}"; do
        IFS='|' read -r name program filter _ <<<"$entry"
        for build in shipped unwiped; do
            folder=$SHIPPED
            [ "$build" = unwiped ] && folder=$UNWIPED
            echo "round $round: $name, $build" >&2
            QT_QPA_PLATFORM=offscreen "$folder/$program" --benchmark_filter="$filter" \
                --benchmark_out="$OUT/$(printf "%s" "$name" | tr -c 'a-z0-9' _)-$build-$round.json" \
                --benchmark_out_format=json >/dev/null
        done
    done
done

python3 - "$OUT" "$ROUNDS" "${CASES[@]}" <<'PY'
import json, os, statistics, sys
out, rounds, cases = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print("| View | Rounds | Load | Shipped wall | CPU | Unwiped wall | CPU | Ratio wall / CPU, median | Worst run, shipped / unwiped |")
print("|---|---|---|---|---|---|---|---|---|")
for entry in cases:
    name, _, _, counters = entry.split("|")
    wall, cpu, worst, _ = counters.split()
    figures = {}
    loads = []
    for build in ("shipped", "unwiped"):
        walls, cpus, worsts = [], [], []
        for r in range(1, rounds + 1):
            stem = "".join(c if c.isalnum() and c.islower() or c.isdigit() else "_" for c in name)
            with open(os.path.join(out, f"{stem}-{build}-{r}.json")) as f:
                data = json.load(f)
            loads.extend(data["context"].get("load_avg", [])[:1])
            bench = data["benchmarks"][0]
            walls.append(bench[wall]); cpus.append(bench[cpu]); worsts.append(bench[worst])
        figures[build] = (statistics.median(walls), statistics.median(cpus), max(worsts))
    s, u = figures["shipped"], figures["unwiped"]
    load = f"{min(loads):.1f} to {max(loads):.1f}" if loads else "-"
    print(f"| {name} | {rounds} | {load} | {s[0]:.1f} | {s[1]:.1f} | {u[0]:.1f} | {u[1]:.1f} | "
          f"{s[0] / u[0]:.3f} / {s[1] / u[1]:.3f} | {s[2]:.1f} / {u[2]:.1f} |")
PY
