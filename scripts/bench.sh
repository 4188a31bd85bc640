#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, build-bench), runs each case in its
# own process, in five rounds or more over all cases, and prints the README's
# benchmark table: each figure is the median of the rounds with their min and max.
# Exits non-zero when a benchmark reports an error.
#   BENCH_REPETITIONS=N  rounds (default 11, at least 5)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
OUT=$BUILD/bench-results
REPS=${BENCH_REPETITIONS:-11}
((REPS >= 5)) || REPS=5
TARGETS=(brisvane-bench-receive brisvane-bench-analysis brisvane-bench-startup brisvane-bench-md5)

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISVANE_BENCH=ON \
  -DBRISVANE_TESTS=OFF -DBRISVANE_LOCALSERVICE=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" >/dev/null

rm -rf "$OUT"
mkdir -p "$OUT"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# Start-up is timed on a real X display: a private Xvfb on a free display number.
XVFB_PID=
cleanup() { [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null; true; }
trap cleanup EXIT
Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp 7>"$OUT/xvfb-display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  [[ -s $OUT/xvfb-display ]] && break
  sleep 0.1
done
[[ -s $OUT/xvfb-display ]] || { echo "Xvfb did not start" >&2; exit 1; }
XDISPLAY=:$(head -1 "$OUT/xvfb-display")

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
run() {  # binary, filter, output name, round: one process per case keeps peak memory apart
  local bin
  bin=$(find "$BUILD/bench" -type f -name "$1" | head -1)
  echo "round $4: $1 $2" >&2
  "$bin" --benchmark_filter="$2" --benchmark_repetitions=1 \
    --benchmark_out="$OUT/$3-$4.json" --benchmark_out_format=json >"$OUT/$3-$4.txt" 2>&1
}
export QT_QPA_PLATFORM=offscreen
# The repetitions are rounds over every case rather than one case repeated
# back to back: a machine that is slower for a while then shows in the min and
# max of every figure, not in the median of one.
for round in $(seq "$REPS"); do
  run brisvane-bench-receive 'BM_ReceiveDownload|BM_FloorDownload' download "$round"
  run brisvane-bench-receive 'BM_ReceiveLongLine|BM_FloorLongLine' longline "$round"
  run brisvane-bench-analysis 'BM_AnalysisFloor' analysis-floor "$round"
  run brisvane-bench-analysis 'BM_Analysis/' analysis "$round"
  run brisvane-bench-analysis 'BM_SynToPanelFloor' syn-to-panel-floor "$round"
  run brisvane-bench-analysis 'BM_SynToPanel/' syn-to-panel "$round"
  run brisvane-bench-analysis 'BM_RemoveAll' remove-all "$round"
  DISPLAY=$XDISPLAY run brisvane-bench-startup '.' startup "$round"
  run brisvane-bench-md5 'BM_MdlMD5/1048576|BM_OpenSslMD5/1048576' md5 "$round"
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$OUT" "$LOAD_BEFORE" "$LOAD_AFTER" <<'PY'
import json, os, statistics, subprocess, sys, datetime
out, load_before, load_after = sys.argv[1:4]
runs, errors = {}, []
for f in sorted(os.listdir(out)):
    if not f.endswith(".json"):
        continue
    for r in json.load(open(os.path.join(out, f)))["benchmarks"]:
        if r.get("error_occurred"):
            errors.append(f"{r['name']}: {r.get('error_message', 'error')}")
        if r.get("run_type", "iteration") == "iteration":
            runs.setdefault(r["name"], []).append(r)
if errors:
    print("benchmark errors:\n  " + "\n  ".join(errors), file=sys.stderr)
    sys.exit(1)

def find(name):
    # Names carry options such as iterations:3 or repeats:5; compare without them.
    plain = lambda n: [p for p in n.split("/") if ":" not in p and p != "manual_time"]
    for k, r in runs.items():
        if plain(k) == plain(name):
            if len(r) < 5:
                sys.exit(f"{name}: {len(r)} repetitions, fewer than 5")
            return r
    sys.exit(f"{name}: no result")

class Stat:
    def __init__(self, values):
        self.med, self.lo, self.hi = statistics.median(values), min(values), max(values)

def ms(name):
    return Stat([r["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]] for r in find(name)])
def counter(name, key):
    return Stat([r[key] for r in find(name)])
def mbps(name):
    return Stat([r["bytes_per_second"] / 1e6 for r in find(name)])
def f(s, unit, digits):
    return f"{s.med:.{digits}f} {unit} ({s.lo:.{digits}f}–{s.hi:.{digits}f})"
def digits(v):
    return 0 if v >= 100 else 1 if v >= 10 else 2

rows = []
floor = ms("BM_FloorDownload")
for chunk, label in ((1, "1 B"), (1024, "1 KiB"), (65536, "64 KiB")):
    fig = ms(f"BM_ReceiveDownload/{chunk}")
    rows.append((f"100 000-contact download, {label} chunks (each piece handed over uncopied)", f(fig, "ms", digits(fig.med)),
                 f(floor, "ms", digits(floor.med)) + " (bare CR LF split + the same set inserts and list filing)",
                 f"{fig.med / floor.med:.1f}x"))
for length, label in ((1 << 20, "1 MiB line"), (10 << 20, "10 MiB line (refused at the 1 MiB limit: the session ends)")):
    fig, fl = ms(f"BM_ReceiveLongLine/{length}/1024"), ms(f"BM_FloorLongLine/{length}/1024")
    rows.append((f"{label}, 1 KiB chunks", f(fig, "ms", digits(fig.med)),
                 f(fl, "ms", digits(fl.med)) + " (bare CR LF scan, memchr, same bytes in the same chunks)",
                 f"{fig.med / fl.med:.1f}x"))
a, af = ms("BM_Analysis"), ms("BM_AnalysisFloor")
rows.append(("analysis of 3 x 32767 stale entries, `CHG` to list panel painted", f(a, "ms", 0),
             f(af, "ms", 0) + " (the same passes into the same boxes, no yields, to the panel painted)",
             f"{a.med / af.med:.2f}x"))
s, sf = ms("BM_SynToPanel"), ms("BM_SynToPanelFloor")
rows.append(("download and analysis of 3 x 32767 stale entries, `SYN` to list panel painted", f(s, "ms", 0),
             f(sf, "ms", 0) + " (bare split + the same filing, then the analysis floor)", f"{s.med / sf.med:.2f}x"))
g, gw = counter("BM_SynToPanel", "peak_growth_MiB"), counter("BM_SynToPanel", "peak_whole_MiB")
fg, fgw = counter("BM_SynToPanelFloor", "peak_growth_MiB"), counter("BM_SynToPanelFloor", "peak_whole_MiB")
rows.append(("peak memory of that run: growth over the process just before it (whole process)",
             f"{f(g, 'MiB', 0)} (whole {gw.med:.0f} MiB)", f"{f(fg, 'MiB', 0)} (whole {fgw.med:.0f} MiB) (its floor)",
             f"{g.med / fg.med:.2f}x"))
for arg, label in ((0, "Delete Selected of 32767 selected entries in a shown list box"),
                   (1, "Clean of a list box of 32767 entries")):
    r = ms(f"BM_RemoveAll/{arg}")
    rows.append((label, f(r, "ms", 0), "-", "-"))
st, sb = ms("BM_StartupProgram"), ms("BM_StartupBareWindow")
sc, sbc = counter("BM_StartupProgram", "cpu_ms"), counter("BM_StartupBareWindow", "cpu_ms")
rows.append(("start-up of the shipped program, process start to the login window's first paint (Xvfb, wall time; its CPU time)",
             f"{f(st, 'ms', 1)}; CPU {f(sc, 'ms', 1)}",
             f"{f(sb, 'ms', 1)}; CPU {f(sbc, 'ms', 1)} (Qt window with a label and a line edit, built the same way)",
             f"{st.med / sb.med:.2f}x wall, {sc.med / sbc.med:.2f}x CPU"))
m, mo = mbps("BM_MdlMD5/1048576"), mbps("BM_OpenSslMD5/1048576")
rows.append(("MD5 at 1 MiB", f(m, "MB/s", 0), f(mo, "MB/s", 0) + " (OpenSSL)", f"{m.med / mo.med:.2f}x (speed)"))

cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown CPU")
print(f"Figures of {datetime.date.today().isoformat()}, {os.cpu_count()} cores, {cpu}; "
      f"load average {load_before} before, {load_after} after. "
      f"Each figure: median of {len(find('BM_FloorDownload'))} rounds over all cases (min–max); ratio: median over median. "
      f"Times are the process's CPU time, start-up's also wall time.")
print()
print("| measurement | figure | floor | ratio |")
print("|---|---|---|---|")
for r in rows:
    print(f"| {r[0]} | {r[1]} | {r[2]} | {r[3]} |")
PY
