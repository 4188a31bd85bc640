#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, build-bench), runs them and prints one
# markdown table of each figure beside its floor.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
OUT=$BUILD/bench-results
TARGETS=(brisvane-bench-receive brisvane-bench-analysis brisvane-bench-startup)

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISVANE_BENCH=ON \
  -DBRISVANE_TESTS=OFF -DBRISVANE_LOCALSERVICE=OFF >/dev/null
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" >/dev/null

rm -rf "$OUT"
mkdir -p "$OUT"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
run() {  # binary, filter, output name: one process per case keeps peak memory apart
  local bin
  bin=$(find "$BUILD/bench" -type f -name "$1" | head -1)
  echo "running $1 $2" >&2
  "$bin" --benchmark_filter="$2" --benchmark_out="$OUT/$3.json" --benchmark_out_format=json >"$OUT/$3.txt" 2>&1
}
run brisvane-bench-receive 'BM_ReceiveDownload|BM_FloorDownload' download
run brisvane-bench-receive 'BM_ReceiveLongLine' longline
run brisvane-bench-analysis 'BM_AnalysisFloor' analysis-floor
run brisvane-bench-analysis 'BM_Analysis/' analysis
run brisvane-bench-analysis 'BM_SynToPanel' syn-to-panel
run brisvane-bench-analysis 'BM_RemoveAll' remove-all
run brisvane-bench-startup '.' startup

python3 - "$OUT" <<'PY'
import json, sys, os
out = sys.argv[1]
b = {}
for f in os.listdir(out):
    if f.endswith(".json"):
        for r in json.load(open(os.path.join(out, f)))["benchmarks"]:
            if r.get("run_type", "iteration") == "iteration":
                b[r["name"]] = r
def find(name):
    # Names carry options such as min_time:0.5 or iterations:3; compare without them.
    plain = lambda n: [p for p in n.split("/") if ":" not in p and p != "manual_time"]
    for k, r in b.items():
        if plain(k) == plain(name):
            return r
    raise KeyError(name)
def ms(name):
    r = find(name)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    return r["real_time"] * scale
def nspb(name):
    return 1e9 / find(name)["bytes_per_second"]
rows = []
floor = "BM_FloorDownload/manual_time"
for chunk, label in ((1, "1 B"), (1024, "1 KiB"), (65536, "64 KiB")):
    n = f"BM_ReceiveDownload/{chunk}/manual_time"
    rows.append((f"100 000-contact download, {label} chunks", f"{ms(n):.1f} ms", f"{ms(floor):.1f} ms (split at CR LF + QSet/vector)", ms(n) / ms(floor)))
one = f"BM_ReceiveLongLine/{10<<20}/{(10<<20)+2}/manual_time"
for length, label in ((1 << 20, "1 MB"), (10 << 20, "10 MB")):
    n = f"BM_ReceiveLongLine/{length}/1024/manual_time"
    rows.append((f"{label} line, 1 KiB chunks", f"{ms(n):.1f} ms ({nspb(n):.2f} ns/B)", f"{ms(one):.1f} ms ({nspb(one):.2f} ns/B) (10 MB, one chunk)", nspb(n) / nspb(one)))
a, af = "BM_Analysis/iterations:3/manual_time", "BM_AnalysisFloor/iterations:3/manual_time"
rows.append(("Analysis 3 x 32767 stale, CHG to panel shown", f"{ms(a):.0f} ms", f"{ms(af):.0f} ms (sorted inserts + set lookups, no yields)", ms(a) / ms(af)))
st = "BM_SynToPanel/iterations:3/manual_time"
rows.append(("Download + analysis 3 x 32767 stale, SYN to panel shown", f"{ms(st):.0f} ms", f"{ms(af):.0f} ms (the analysis floor alone)", ms(st) / ms(af)))
rows.append(("Download + analysis peak memory (ru_maxrss)", f"{find(st)['peak_rss_MiB']:.0f} MiB", f"{find(af)['peak_rss_MiB']:.0f} MiB", find(st)['peak_rss_MiB'] / find(af)['peak_rss_MiB']))
rows.append(("Analysis peak memory (ru_maxrss)", f"{find(a)['peak_rss_MiB']:.0f} MiB", f"{find(af)['peak_rss_MiB']:.0f} MiB", find(a)['peak_rss_MiB'] / find(af)['peak_rss_MiB']))
for arg, label in ((0, "Delete Selected"), (1, "Clean")):
    n = f"BM_RemoveAll/{arg}/iterations:1/manual_time"
    rows.append((f"{label} of 32767 entries in a shown list box", f"{ms(n):.0f} ms", "-", 1.0))
s, sb = "BM_StartupLoginWindow/iterations:20/manual_time", "BM_StartupBareWindow/iterations:20/manual_time"
rows.append(("Start-up: process start to login window exposed", f"{ms(s):.1f} ms", f"{ms(sb):.1f} ms (bare QWidget)", ms(s) / ms(sb)))
print("| measurement | figure | floor | ratio |")
print("|---|---|---|---|")
for r in rows:
    print(f"| {r[0]} | {r[1]} | {r[2]} | {r[3]:.2f}x |")
PY
