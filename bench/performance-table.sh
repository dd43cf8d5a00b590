#!/usr/bin/env bash
# The README's Performance table, measured in one run on this machine: every row with its own
# command, both sides (keystead and its peer) doing the same work in turns inside that command, the
# same number of runs for each row, each side's median and worst run of wall and CPU time, and the
# load average as the runs ended. Then the token event and the memory figures that follow the table.
#
#   bash bench/performance-table.sh [--band LOAD] [--max-wait SECONDS] [RUNS]
#   bash bench/performance-table.sh --print     (the table of the last run again)
#   bash bench/performance-table.sh --dry-run   (the band and the commands, nothing built or run)
#
# What the README claims of a row is its CPU ratio (keystead's over its peer's) at a stated load,
# not its milliseconds: on a shared machine a peer's process start costs many times its idle CPU
# while keystead's views grow far less, so the ratio moves with the load. Each row therefore waits,
# once its tokens or stores are made, until the 1-minute load average is within a band (at most
# LOAD; --band or KEYSTEAD_BENCH_LOAD_BAND), for at most SECONDS (--max-wait or
# KEYSTEAD_BENCH_LOAD_WAIT, default 900), and then runs; a row that began above the band is marked
# "out of band". The default band is a quarter of the cores (at least 1; 2 on the README's 8-core
# machine): a row keeps one or two cores busy itself (keystead's GUI and token threads, or the
# peer), and with no more than a quarter of the cores taken by other work it finds idle cores for
# both sides, as in the README's run. Each row is printed with its load beside its CPU ratio, median
# and worst, and the README's ratio; a ratio more than 1.3 times from the README's is marked.
#
# RUNS (default 9) is each row's number of runs (KEYSTEAD_BENCH_RUNS for the benchmarks). Builds the
# Release benchmarks into build-bench/ (or KEYSTEAD_BENCH_DIR) first. Prints the table in the
# README's shape on standard output, the benchmarks' own lines on standard error, and how long it
# all took. Each program's results stay in build-bench/performance-table/ until the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

MODE=run
RUNS=9
BAND=${KEYSTEAD_BENCH_LOAD_BAND:-$(awk -v cores="$(nproc)" 'BEGIN { band = cores / 4; print band < 1 ? 1 : band }')}
MAX_WAIT=${KEYSTEAD_BENCH_LOAD_WAIT:-900}
while [ $# -gt 0 ]; do
    case $1 in
    --print) MODE=print ;;
    --dry-run) MODE=dry ;;
    --band) BAND=${2:?--band needs a load}; shift ;;
    --max-wait) MAX_WAIT=${2:?--max-wait needs seconds}; shift ;;
    *) RUNS=$1 ;;
    esac
    shift
done
for number in "$BAND" "$MAX_WAIT"; do
    if ! [[ $number =~ ^[0-9]+([.][0-9]+)?$ ]]; then
        echo "not a number from 0 on: $number" >&2
        exit 2
    fi
done
if ! [[ $RUNS =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 1 ]; then
    echo "RUNS is a number of runs from 1 on: $RUNS" >&2
    exit 2
fi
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
if [ "$MODE" = dry ]; then
    echo "band: each row waits until the 1-minute load is at most $BAND, for at most $MAX_WAIT s (load now: $(cut -d' ' -f1 /proc/loadavg))"
fi
if [ "$MODE" != print ]; then
    if [ "$MODE" = run ]; then
        KEYSTEAD_BUILD_TYPE=Release configure_build_folder "$FOLDER" -DKEYSTEAD_BUILD_BENCH=ON >&2
        cmake --build "$FOLDER" --parallel "$(nproc)" --target "${TARGETS[@]}" >&2
        rm -rf "$OUT"
        mkdir -p "$OUT"
    fi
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
        command=(env KEYSTEAD_BENCH_RUNS="$RUNS" KEYSTEAD_BENCH_LOAD_BAND="$BAND" KEYSTEAD_BENCH_LOAD_WAIT="$MAX_WAIT"
                 QT_QPA_PLATFORM=offscreen "${pinned[@]}" "$FOLDER/$program" --benchmark_filter="$filter"
                 --benchmark_out="$OUT/$name.json" --benchmark_out_format=json)
        if [ "$MODE" = dry ]; then
            printf '%q ' "${command[@]}"
            echo
            continue
        fi
        echo "== $program ($RUNS runs${pinned:+, on core ${pinned[2]}}), load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
        "${command[@]}" >&2
    done
    if [ "$MODE" = dry ]; then
        exit 0
    fi
    echo "$(($(date +%s) - STARTED))" >"$OUT/seconds"
fi

# A run writes its time last: without it there is no whole run to print (none yet, or one cut short).
if ! [[ -f $OUT/seconds && $(cat "$OUT/seconds") =~ ^[0-9]+$ ]]; then
    echo "performance-table: no finished run in $OUT to print; run bash bench/performance-table.sh first" >&2
    exit 1
fi
python3 - "$OUT" README.md "$(cat "$OUT/seconds")" "$(nproc)" <<'PY'
import json, os, re, sys

out, readme, seconds, cores = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def benchmarks(name):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return json.load(f)["benchmarks"]

def find(name, prefix):
    for bench in benchmarks(name):
        if bench["name"].startswith(prefix):
            if "error_message" in bench:
                sys.exit(f"{bench['name']}: {bench['error_message']}")
            return bench
    return None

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
# How far a row's ratio may lie from the README's before it is marked.
TOLERANCE = 1.3

# The README's CPU ratio of each row, median and worst: the one place the claims are kept is the
# README's own table ("0.33 / 0.36" in its CPU ratio column).
claimed = {}
with open(readme) as f:
    for line in f:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 9 and any(cells[0] == row[0] for row in ROWS):
            ratios = re.findall(r"\d+(?:\.\d+)?", cells[7])
            if len(ratios) == 2:
                claimed[cells[0]] = [float(r) for r in ratios]

first = next((b for b in (find(r[1], r[2]) for r in ROWS) if b), None)
runs = int(first["iterations"]) if first else 0
print(f"Runs: {runs} a row; load: the 1-minute load average as each row's runs ended; {cores} cores. "
      f"Times in ms, median (worst run).\n")
print("| View | Load | keystead wall | keystead CPU | Peer | Peer wall | Peer CPU | CPU ratio, median / worst | Command (in `build-bench/bench/`) |")
print("|---|---|---|---|---|---|---|---|---|")
lines = []
marked = 0
for view, name, prefix, peer, command in ROWS:
    b = find(name, prefix)
    if b is None:
        print(f"| {view} | not run | | | {peer} | | | | {command} |")
        continue
    values = [b.get(field, -1) for field in FIELDS]
    ratio = [values[2] / values[6] if values[6] > 0 else float("nan"),
             values[3] / values[7] if values[7] > 0 else float("nan")]
    in_band = b.get("load_in_band", 1) == 1
    print(f"| {view} | {load(b)}{'' if in_band else ' (out of band)'} | {pair(values[0], values[1])} | "
          f"{pair(values[2], values[3])} | {peer} | {pair(values[4], values[5])} | {pair(values[6], values[7])} | "
          f"{ratio[0]:.2f} / {ratio[1]:.2f} | {command} |")
    began = (f"began at {b['load_before']:.2f} after {b['load_waited_s']:.0f} s"
             + ("" if in_band else f"; OUT OF BAND, above {b['load_band']:.2f}")) if "load_before" in b else "no band"
    text = f"  {view}: load {load(b)} ({began}); CPU ratio {ratio[0]:.2f} / {ratio[1]:.2f}"
    if view in claimed:
        over = [r / c if c > 0 else float("nan") for r, c in zip(ratio, claimed[view])]
        off = any(not (1 / TOLERANCE <= o <= TOLERANCE) for o in over)
        marked += off or not in_band
        text += (f", README's {claimed[view][0]:.2f} / {claimed[view][1]:.2f}: {over[0]:.2f}x / {over[1]:.2f}x"
                 + (f"  <- BEYOND {TOLERANCE}x" if off else ""))
    else:
        text += ", not in the README"
    lines.append(text)

bands = {b["load_band"] for b in (find(r[1], r[2]) for r in ROWS) if b and "load_band" in b}
print("\nEach row's load beside its CPU ratio (median / worst) and the README's"
      + (f"; band: the 1-minute load at most {', '.join(f'{x:.2f}' for x in sorted(bands))} as a row's runs began:"
         if bands else ":"))
print("\n".join(lines))
if marked:
    print(f"{marked} row(s) out of the band or beyond {TOLERANCE}x of the README's ratio.")

inserted = find("events", "BM_InsertEvent/1000/")
reference = find("events", "BM_PkcsToolReference/1000/")
if inserted and reference:
    print(f"\nA token inserted with 1,000 certificates shows in its row after {ms(inserted['ms'])} ms "
          f"(worst {ms(inserted['worst_ms'])}; {ms(inserted['cpu_ms'])} ms of CPU, worst {ms(inserted['worst_cpu_ms'])}), "
          f"in {inserted['calls']:,.0f} module calls, where `pkcs11-tool --list-objects --type cert` makes "
          f"{reference['calls']:,.0f}; load {load(inserted)}.")
memory = find("ids", "BM_DigitalIdsMemory/shape:0/count:50000/")
if memory:
    print(f"With 50,000 Digital IDs listed the process holds {memory['rss_listed_mib']:.1f} MiB (openssl's peak: "
          f"{memory['openssl_peak_mib']:.1f} MiB); once the store is emptied it is back to "
          f"{memory['emptied_over_before_mib']:+.1f} MiB over where it started (heap in use "
          f"{memory['heap_in_use_mib']:.1f} MiB, {memory.get('heap_in_use_before_mib', -1):.1f} MiB at the start).")
print(f"\nThe whole run took {seconds // 60} min {seconds % 60} s.")
PY
