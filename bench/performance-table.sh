#!/usr/bin/env bash
# The README's Performance table, measured in one run on this machine: every row with its own
# command, both sides (keystead and its peer) doing the same work in turns inside that command, the
# same number of runs for each row, each side's median and worst run of wall and CPU time, and the
# load average as the runs ended. Then the token event and the memory figures that follow the table,
# and for each figure the README gives, the measured one over it.
#
#   bash bench/performance-table.sh [RUNS]
#   bash bench/performance-table.sh --print     (the table of the last run again)
#
# RUNS (default 9) is each row's number of runs (KEYSTEAD_BENCH_RUNS for the benchmarks). Builds the
# Release benchmarks into build-bench/ (or KEYSTEAD_BENCH_DIR) first. Prints the table in the
# README's shape on standard output, the benchmarks' own lines on standard error, and how long it
# all took. Each program's results stay in build-bench/performance-table/ until the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

RUNS=${1:-9}
FOLDER=${KEYSTEAD_BENCH_DIR:-build-bench}
OUT=$FOLDER/performance-table
TARGETS=(bench_ui_token_objects bench_ui_viewer bench_ui_digital_ids bench_enrolment_round_trip bench_ui_token_events)
STARTED=$(date +%s)


# name of the output | program | filter | on one core: each row's program as the README gives it, whole
# where it gives no filter, so that a row's runs come where they come in the README's command. The
# viewer's runs (a few milliseconds each, on one thread) run on one core, openssl's beside them on
# the same core: on a virtual machine one core runs the same work up to 1.5 times slower than another
# for seconds at a time, which at these sizes is more than the two programs differ.
PROGRAMS=(
    "objects|bench/ui/bench_ui_token_objects|.|"
    "viewer|bench/ui/bench_ui_viewer|.|one core"
    "ids|bench/ui/bench_ui_digital_ids|^BM_DigitalIdsMemory/shape:0/count:50000/|^BM_DigitalIdsListChanged/shape:0/count:20000/|^BM_DigitalIdsList/shape:0/count:20000/|"
    "request|bench/enrolment/bench_enrolment_round_trip|.|"
    "events|bench/ui/bench_ui_token_events|^BM_InsertEvent/1000/|^BM_PkcsToolReference/1000/|"
)
# The core that has served the fewest interrupts (the one a virtual machine's devices interrupt runs
# everything slower), where taskset is there to bind a program to it.
ONE_CORE=()
if command -v taskset >/dev/null && [ -r /proc/interrupts ]; then
    quietest=$(awk 'NR == 1 { cores = NF; for (c = 1; c <= NF; ++c) id[c - 1] = substr($c, 4); next }
                    { for (i = 2; i <= cores + 1 && i <= NF; ++i) if ($i ~ /^[0-9]+$/) sum[i - 2] += $i }
                    END { best = 0; for (c = 1; c < cores; ++c) if (sum[c] < sum[best]) best = c; print id[best] }' \
                   /proc/interrupts)
    ONE_CORE=(taskset -c "$quietest")
fi
if [ "$RUNS" != --print ]; then
KEYSTEAD_BUILD_TYPE=Release configure_build_folder "$FOLDER" -DKEYSTEAD_BUILD_BENCH=ON >&2
cmake --build "$FOLDER" --parallel "$(nproc)" --target "${TARGETS[@]}" >&2
rm -rf "$OUT"
mkdir -p "$OUT"
for entry in "${PROGRAMS[@]}"; do
    name=${entry%%|*}
    rest=${entry#*|}
    program=${rest%%|*}
    rest=${rest#*|}
    filter=${rest%|*}
    pinned=()
    if [ "${rest##*|}" = "one core" ]; then
        pinned=("${ONE_CORE[@]}")
    fi
    echo "== $program ($RUNS runs${pinned:+, on core ${pinned[2]}}), load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
    KEYSTEAD_BENCH_RUNS=$RUNS QT_QPA_PLATFORM=offscreen "${pinned[@]}" "$FOLDER/$program" \
        --benchmark_filter="$filter" --benchmark_out="$OUT/$name.json" --benchmark_out_format=json >&2
done
echo "$(($(date +%s) - STARTED))" >"$OUT/seconds"
fi

python3 - "$OUT" README.md "$(cat "$OUT/seconds")" "$(nproc)" <<'PY'
import json, os, re, sys

out, readme, seconds, cores = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def benchmarks(name):
    with open(os.path.join(out, name + ".json")) as f:
        return json.load(f)["benchmarks"]

def find(name, prefix):
    for bench in benchmarks(name):
        if bench["name"].startswith(prefix):
            if "error_message" in bench:
                sys.exit(f"{bench['name']}: {bench['error_message']}")
            return bench
    sys.exit(f"{prefix}: not run")

def ms(value):
    return f"{value:,.0f}" if value >= 1000 else f"{value:.1f}"

def pair(median, worst):
    return f"{ms(median)} ({ms(worst)})"

def load(bench):
    low, high = bench.get("load_low", -1), bench.get("load_high", -1)
    return f"{low:.1f}" if f"{low:.1f}" == f"{high:.1f}" else f"{low:.1f} to {high:.1f}"

ROWS = [
    ("Objects page, 5,000 objects", "objects", "BM_ObjectsPage/5000/", "`pkcs11-tool --list-objects`", "`ui/bench_ui_token_objects`"),
    ("Token dump, 5,000 objects", "objects", "BM_Dump/5000/", "`pkcs11-tool --list-objects`", "`ui/bench_ui_token_objects`"),
    ("Certificate viewer, chain of 6", "viewer", "BM_Viewer/6/", "`openssl pkcs7 -print_certs -text`", "`ui/bench_ui_viewer`"),
    ("Digital IDs, first listing, 20,000", "ids", "BM_DigitalIdsListChanged/shape:0/count:20000/", "`openssl pkcs7 -print_certs -noout`", "`ui/bench_ui_digital_ids`"),
    ("Digital IDs, cached listing, 20,000", "ids", "BM_DigitalIdsList/shape:0/count:20000/", "`openssl pkcs7 -print_certs -noout`", "`ui/bench_ui_digital_ids`"),
    ("Enrolment requests, 50 in a row", "request", "BM_CertificateRequest/50/", "`curl`", "`enrolment/bench_enrolment_round_trip`"),
]
FIELDS = ("ms", "worst_ms", "cpu_ms", "worst_cpu_ms", "peer_ms", "peer_worst_ms", "peer_cpu_ms", "peer_worst_cpu_ms")

# The README's figures of each row, in the order of FIELDS.
claimed = {}
with open(readme) as f:
    for line in f:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        # The table as this script prints it (with the load and the ratio), or without those two.
        times = {9: (2, 3, 5, 6), 7: (1, 2, 4, 5)}.get(len(cells))
        if times and any(cells[0] == row[0] for row in ROWS):
            numbers = [float(n.replace(",", "")) for i in times
                       for n in re.findall(r"\d[\d,]*(?:\.\d+)?", cells[i])]
            if len(numbers) == 8:
                claimed[cells[0]] = numbers

print(f"Runs: {int(find(ROWS[0][1], ROWS[0][2])['iterations'])} a row; load: the 1-minute load average as each row's "
      f"runs ended; {cores} cores. Times in ms, median (worst run).\n")
print("| View | Load | keystead wall | keystead CPU | Peer | Peer wall | Peer CPU | CPU ratio, median / worst | Command (in `build-bench/bench/`) |")
print("|---|---|---|---|---|---|---|---|---|")
checks = []
for view, name, prefix, peer, command in ROWS:
    b = find(name, prefix)
    values = [b.get(field, -1) for field in FIELDS]
    print(f"| {view} | {load(b)} | {pair(values[0], values[1])} | {pair(values[2], values[3])} | {peer} | "
          f"{pair(values[4], values[5])} | {pair(values[6], values[7])} | "
          f"{values[2] / values[6]:.2f} / {values[3] / values[7]:.2f} | {command} |")
    if view in claimed:
        checks.append((view, [v / c if c > 0 else float("nan") for v, c in zip(values, claimed[view])]))

inserted = find("events", "BM_InsertEvent/1000/")
reference = find("events", "BM_PkcsToolReference/1000/")
print(f"\nA token inserted with 1,000 certificates shows in its row after {ms(inserted['ms'])} ms "
      f"(worst {ms(inserted['worst_ms'])}; {ms(inserted['cpu_ms'])} ms of CPU, worst {ms(inserted['worst_cpu_ms'])}), "
      f"in {inserted['calls']:,.0f} module calls, where `pkcs11-tool --list-objects --type cert` makes "
      f"{reference['calls']:,.0f}; load {load(inserted)}.")
memory = find("ids", "BM_DigitalIdsMemory/shape:0/count:50000/")
print(f"With 50,000 Digital IDs listed the process holds {memory['rss_listed_mib']:.1f} MiB (openssl's peak: "
      f"{memory['openssl_peak_mib']:.1f} MiB); once the store is emptied it is back to "
      f"{memory['emptied_over_before_mib']:+.1f} MiB over where it started (heap in use "
      f"{memory['heap_in_use_mib']:.1f} MiB, {memory.get('heap_in_use_before_mib', -1):.1f} MiB at the start).")

if checks:
    print("\nMeasured over the README's figure (keystead wall, CPU; peer wall, CPU; median / worst):")
    for view, ratios in checks:
        text = "; ".join(f"{ratios[i]:.2f} / {ratios[i + 1]:.2f}" for i in range(0, 8, 2))
        off = any(r > 1.3 or r < 1 / 1.3 for r in ratios)
        print(f"  {view}: {text}{'  (beyond 1.3x)' if off else ''}")
print(f"\nThe whole run took {seconds // 60} min {seconds % 60} s.")
PY
