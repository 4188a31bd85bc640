#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Builds the benchmarks (RelWithDebInfo, build-bench), runs each case in its
# own process, in five rounds or more over all cases, and prints the benchmark
# table: each figure is the median of the rounds with their min and max; then
# the longest stall of each phase of the session, and each goal with where it
# stands. Exits non-zero when a benchmark reports an error.
#   BENCH_REPETITIONS=N  rounds (default 11, at least 5)
#   --docs               also puts the figures into docs/benchmarks.md, between
#                        its two "bench.sh" marker lines
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
OUT=$BUILD/bench-results
REPS=${BENCH_REPETITIONS:-11}
((REPS >= 5)) || REPS=5
DOCS=
for arg in "$@"; do
  case $arg in
    --docs) DOCS=$ROOT/docs/benchmarks.md ;;
    *) echo "usage: $0 [--docs]" >&2; exit 2 ;;
  esac
done
TARGETS=(brisvane-bench-receive brisvane-bench-analysis brisvane-bench-startup brisvane-bench-md5
         brisvane-bench-responsiveness brisvane-bench-clean)

# On a fresh machine: Google Benchmark (libbenchmark-dev), Xvfb and the build
# tools, only those missing.
"$ROOT/scripts/setup.sh" --tests

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
# The responsiveness case runs the program against the bundled local service.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISVANE_BENCH=ON \
  -DBRISVANE_TESTS=OFF -DBRISVANE_LOCALSERVICE=ON "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" >/dev/null

rm -rf "$OUT"
mkdir -p "$OUT"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# Start-up and the session are run on a real X display: a private Xvfb on a
# free display number.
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
run() {  # binary, filter, output name, round: one process per case keeps heaps and peak memory apart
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
  run brisvane-bench-receive 'BM_FloorDownload' download-floor "$round"
  for chunk in 1 1024 65536; do
    run brisvane-bench-receive "BM_ReceiveDownload/$chunk/" "download-$chunk" "$round"
  done
  run brisvane-bench-receive 'BM_FloorLongLine' longline-floor "$round"
  run brisvane-bench-receive 'BM_ScanLongLine' longline-scan "$round"
  run brisvane-bench-receive 'BM_ReceiveLongLine' longline "$round"
  run brisvane-bench-analysis 'BM_AnalysisFloor' analysis-floor "$round"
  run brisvane-bench-analysis 'BM_Analysis/' analysis "$round"
  for per in 32767 333333; do
    run brisvane-bench-analysis "BM_SynToPanelFloor/$per/" "syn-to-panel-floor-$per" "$round"
    run brisvane-bench-analysis "BM_SynToPanelArenaFloor/$per/" "syn-to-panel-arena-floor-$per" "$round"
    run brisvane-bench-analysis "BM_SynToPanel/$per/" "syn-to-panel-$per" "$round"
  done
  run brisvane-bench-analysis 'BM_RemoveAll' remove-all "$round"
  DISPLAY=$XDISPLAY run brisvane-bench-startup '.' startup "$round"
  for per in 32767 333333; do
    DISPLAY=$XDISPLAY QT_QPA_PLATFORM=xcb run brisvane-bench-responsiveness "BM_Responsiveness/$per/" \
      "responsiveness-$per" "$round"
  done
  # The Clean at the bound: the program through its window, its floor a bare
  # socket client, both against the local service.
  run brisvane-bench-clean 'BM_CleanFloor/333333/' clean-floor "$round"
  DISPLAY=$XDISPLAY QT_QPA_PLATFORM=xcb run brisvane-bench-clean 'BM_Clean/333333/' clean "$round"
  for shape in 0/0 320/0 320/1 320/2; do
    DISPLAY=$XDISPLAY QT_QPA_PLATFORM=xcb run brisvane-bench-responsiveness "BM_PanelMemory/$shape/" \
      "panel-memory-${shape/\//-}" "$round"
  done
  run brisvane-bench-md5 'BM_MdlMD5/1048576|BM_OpenSslMD5/1048576' md5 "$round"
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$OUT" "$LOAD_BEFORE" "$LOAD_AFTER" "$DOCS" <<'PY'
import json, os, statistics, sys, datetime
out, load_before, load_after, docs = sys.argv[1:5]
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
    # Names carry options such as iterations:3 or min_time:0.500; compare without them.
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
def digits(v):
    return 0 if v >= 100 else 1 if v >= 10 else 2 if v >= 0.1 else 3
def f(s, unit, places=None):
    d = digits(s.med) if places is None else places
    return f"{s.med:.{d}f} {unit} ({s.lo:.{d}f}–{s.hi:.{d}f})"
def faults(name):
    n = round(counter(name, "minflt").med)
    return f"{n} page fault{'' if n == 1 else 's'}"

rows, goals = [], []
def goal(what, ratio, limit, text, at_most=True):
    met = ratio <= limit if at_most else ratio >= limit
    goals.append((what, text, f"{ratio:.2f}x", "met" if met else "not met"))

floor = "BM_FloorDownload"
fl = ms(floor)
for chunk, label in ((1, "1 B"), (1024, "1 KiB"), (65536, "64 KiB")):
    name = f"BM_ReceiveDownload/{chunk}"
    fig = ms(name)
    rows.append((f"100 000-contact download, {label} pieces (each handed over uncopied)", f"{f(fig, 'ms')}; {faults(name)}",
                 f"{f(fl, 'ms')}; {faults(floor)} (bare CR LF split + the same set inserts and list filing)",
                 f"{fig.med / fl.med:.2f}x"))
    if chunk == 1:
        goal("download, 1 B pieces", fig.med / fl.med, 3.0, "at most 3x its floor")
    if chunk == 65536:
        goal("download, 64 KiB pieces", fig.med / fl.med, 1.5, "at most 1.5x its floor")
line, lfl, scan = ms("BM_ReceiveLongLine/1048576/1024"), ms("BM_FloorLongLine/1048576/1024"), ms("BM_ScanLongLine/1048576/1024")
rows.append(("1 MiB line (the longest taken), 1 KiB pieces", f"{f(line, 'ms')}; {faults('BM_ReceiveLongLine/1048576/1024')}",
             f"{f(lfl, 'ms')}; {faults('BM_FloorLongLine/1048576/1024')} (the pieces kept in one growing buffer, "
             f"only new bytes searched for CR LF; the search alone {scan.med:.3f} ms)",
             f"{line.med / lfl.med:.2f}x"))
goal("1 MiB line", line.med / lfl.med, 2.0, "at most 2x its floor")
a, af = ms("BM_Analysis"), ms("BM_AnalysisFloor")
rows.append(("analysis of 3 x 32767 stale entries, `CHG` to list panel painted", f(a, "ms", 0),
             f(af, "ms", 0) + " (the same set lookups, one sort per list into a plain model shown by a plain view, "
             "the same captions, to the panel painted)",
             f"{a.med / af.med:.2f}x"))
goal("analysis, `CHG` to panel painted", a.med / af.med, 1.1, "at most 1.1x its floor")
def syn_rows(per):
    name, floor_name, arena_name = f"BM_SynToPanel/{per}", f"BM_SynToPanelFloor/{per}", f"BM_SynToPanelArenaFloor/{per}"
    s, sf, sa = ms(name), ms(floor_name), ms(arena_name)
    rows.append((f"download and analysis of 3 x {per} stale entries, `SYN` to list panel painted", f(s, "ms", 0),
                 f(sf, "ms", 0) + " (Qt-containers floor: bare split, each record read as the program reads it into "
                 "`QByteArray`s and `QSet`s, set lookups, a sort of the stale entries)", f"{s.med / sf.med:.2f}x"))
    rows.append((f"the same against the arena floor, 3 x {per}", f(s, "ms", 0),
                 f(sa, "ms", 0) + " (arena floor: bare split, each record read as the program reads it and its "
                 "address copied once into one arena, indexed; each list sorted once and walked once)",
                 f"{s.med / sa.med:.2f}x"))
    g, gw = counter(name, "peak_growth_MiB"), counter(name, "peak_whole_MiB")
    fg, fgw = counter(floor_name, "peak_growth_MiB"), counter(floor_name, "peak_whole_MiB")
    ag, agw = counter(arena_name, "peak_growth_MiB"), counter(arena_name, "peak_whole_MiB")
    rows.append((f"peak memory of that run at 3 x {per}: growth over the process just before it (whole process)",
                 f"{f(g, 'MiB', 0)} (whole {gw.med:.0f} MiB)",
                 f"{f(fg, 'MiB', 0)} (whole {fgw.med:.0f} MiB) (Qt-containers floor); arena floor "
                 f"{f(ag, 'MiB', 0)} (whole {agw.med:.0f} MiB)",
                 f"{g.med / fg.med:.2f}x; {g.med / ag.med:.2f}x"))
    return s, sf, sa, g, fg
s_small, sf_small, sa_small, _, _ = syn_rows(32767)
s_big, sf_big, sa_big, g_big, fg_big = syn_rows(333333)
# The floor sorts the same addresses with a comparison sort, so it does not
# grow linearly either: the program may grow as much as the floor does.
floor_growth = sf_big.med / sf_small.med
rows.append(("`SYN` to list panel painted at 3 x 333333 against the same at 3 x 32767 (10.17 times the entries)",
             f(s_big, "ms", 0), f(s_small, "ms", 0) + f" (the same at 3 x 32767; the Qt-containers floor grows "
             f"{floor_growth:.2f}x, the arena floor {sa_big.med / sa_small.med:.2f}x)",
             f"{s_big.med / s_small.med:.2f}x"))
goal("`SYN` to panel at 3 x 333333 against 3 x 32767", s_big.med / s_small.med, floor_growth,
     f"at most the Qt-containers floor's own growth in this run ({floor_growth:.2f}x)")
goal("`SYN` to panel at 3 x 333333", s_big.med / sf_big.med, 0.6, "at most 0.6x the Qt-containers floor")
goal("`SYN` to panel at 3 x 333333, arena floor", s_big.med / sa_big.med, 1.2, "at most 1.2x the arena floor")
goal("peak memory, `SYN` to panel at 3 x 333333", g_big.med / fg_big.med, 1.3, "at most 1.3x the Qt-containers floor's")
for arg, label in ((0, "Delete Selected of 32767 selected entries in a shown list box"),
                   (1, "Clean of a list box of 32767 entries")):
    r = ms(f"BM_RemoveAll/{arg}")
    rows.append((label + " (stand-in server)", f(r, "ms", 0), "-", "-"))
cl, clf = ms("BM_Clean/333333"), ms("BM_CleanFloor/333333")
cl_cpu, clf_cpu = counter("BM_Clean/333333", "cpu_ms"), counter("BM_CleanFloor/333333", "cpu_ms")
cl_svc, clf_svc = counter("BM_Clean/333333", "service_cpu_ms"), counter("BM_CleanFloor/333333", "service_cpu_ms")
rows.append(("Clean of one list at 333333 entries against the local service, the click to the \"Done\" box (Xvfb, wall time; "
             "the client's CPU time; the service's)",
             f"{f(cl, 'ms', 0)}; CPU {f(cl_cpu, 'ms', 0)}; service {f(cl_svc, 'ms', 0)}",
             f"{f(clf, 'ms', 0)}; CPU {f(clf_cpu, 'ms', 0)}; service {f(clf_svc, 'ms', 0)} (a bare `QTcpSocket` client "
             "signed in on the same account: the same `REM` lines in one write, every answer read)",
             f"{cl.med / clf.med:.2f}x"))
goal("Clean of one list at 333333 entries", cl.med / clf.med, 1.2, "at most 1.2x its floor")
# Whether the service is what both sides wait for: busy nearly all of each
# side's time, whatever the client does.
svc_share, svc_share_floor = cl_svc.med / cl.med, clf_svc.med / clf.med
svc_rate = counter("BM_CleanFloor/333333", "answers_per_s").med
svc_own_rate = 333333 / (clf_svc.med * 1e-3)
clean_note = (f"Clean at 333333 entries: the local service was busy {svc_share:.0%} of the program's wall time and "
              f"{svc_share_floor:.0%} of the floor's; it answered the floor {svc_rate:.0f} `REM`s per second "
              f"({svc_own_rate:.0f} per second of its own CPU time)"
              + ("; it is the bound on both sides." if min(svc_share, svc_share_floor) >= 0.85 else "."))
st, sb = ms("BM_StartupProgram"), ms("BM_StartupBareWindow")
sc, sbc = counter("BM_StartupProgram", "cpu_ms"), counter("BM_StartupBareWindow", "cpu_ms")
rows.append(("start-up of the shipped program, process start to the login window's first paint (Xvfb, wall time; its CPU time)",
             f"{f(st, 'ms', 1)}; CPU {f(sc, 'ms', 1)}",
             f"{f(sb, 'ms', 1)}; CPU {f(sbc, 'ms', 1)} (Qt window with a label and a line edit, built the same way)",
             f"{st.med / sb.med:.2f}x wall, {sc.med / sbc.med:.2f}x CPU"))
goal("start-up, wall time", st.med / sb.med, 1.15, "at most 1.15x its floor")
for per, limit in ((32767, 100), (333333, 50)):
    resp = f"BM_Responsiveness/{per}"
    stall, stallCpu = ms(resp), counter(resp, "stall_cpu_ms")
    rows.append((f"longest stall of the window's event loop in a session against the local service: sign-in, download, "
                 f"analysis of 3 x {per} stale entries, Clean of one list, Delete Selected of 1000 (Xvfb, wall time; its CPU time)",
                 f"{f(stall, 'ms', 0)}; CPU {f(stallCpu, 'ms', 0)}", f"the {limit} ms goal", f"{stall.med / limit:.2f}x"))
    goal(f"longest stall in a session at 3 x {per}", stall.med / limit, 1.0, f"at most {limit} ms")

# Memory at the list panel at 999999 records, against the local service; MB
# here are 10^6 bytes, as in the goals.
MB = 1e6
for arg, label in (("0/0", "the local service's short addresses (22 or 23 bytes), all stale"),
                   ("320/0", "every address 320 bytes, small letters, all stale"),
                   ("320/1", "every address 320 bytes, capitals, all stale"),
                   ("320/2", "every address 320 bytes, capitals, every record on all four lists")):
    name = f"BM_PanelMemory/{arg}"
    whole = Stat([r["peak_whole_MiB"] * 1048576 / MB for r in find(name)])
    growth = Stat([r["peak_growth_MiB"] * 1048576 / MB for r in find(name)])
    per_record = counter(name, "growth_per_record_B")
    per_byte, growth_per_byte = counter(name, "whole_per_address_byte"), counter(name, "growth_per_address_byte")
    address_mb = counter(name, "address_bytes").med / MB
    short = arg == "0/0"
    rows.append((f"peak memory at the list panel, 999999 records (3 x 333333), {label}, "
                 f"{address_mb:.1f} MB of addresses; whole process (growth from the list announcement on)",
                 f"{f(whole, 'MB', 0)} (growth {growth.med:.0f} MB); {per_record.med:.0f} B per record; "
                 f"{per_byte.med:.2f} B per address byte ({growth_per_byte.med:.2f} of growth)",
                 "the 64 B per record goal (growth)" if short else "the 1.15 B per address byte (growth) and 400 MB goals",
                 f"{per_record.med / 64:.2f}x" if short else
                 f"{growth_per_byte.med / 1.15:.2f}x; {whole.med / 400:.2f}x"))
    if short:
        goal("peak memory at the panel, 999999 records of short addresses, growth", per_record.med / 64, 1.0,
             "at most 64 B per record")
    else:
        goal(f"peak memory at the panel, {label}, growth", growth_per_byte.med / 1.15, 1.0,
             "at most 1.15 B per address byte")
        goal(f"peak memory at the panel, {label}, whole process", whole.med / 400, 1.0, "at most 400 MB")
m, mo = mbps("BM_MdlMD5/1048576"), mbps("BM_OpenSslMD5/1048576")
rows.append(("MD5 at 1 MiB", f(m, "MB/s", 0), f(mo, "MB/s", 0) + " (OpenSSL)", f"{m.med / mo.med:.2f}x (speed)"))
goal("MD5 at 1 MiB, speed", m.med / mo.med, 1.0, "at least OpenSSL's", at_most=False)

phases = (("signin", "sign-in: Log In clicked to the list announcement"),
          ("download", "download: list announcement to the presence answer"),
          ("analysis", "analysis: to the list panel painted"),
          ("clean", "Clean of the allow list (all its entries): the option and Clean clicked, question and Done answered"),
          ("delete", "Delete Selected of 1000 block-list entries: the option and Delete Selected clicked, Done answered"))
phase_rows = []
for key, label in phases:
    cells = [label]
    for per in (32767, 333333):
        resp = f"BM_Responsiveness/{per}"
        cells.append(f"{f(counter(resp, f'stall_{key}_ms'), 'ms')}; CPU {f(counter(resp, f'stall_cpu_{key}_ms'), 'ms')}; "
                     f"phase {f(counter(resp, f'phase_{key}_ms'), 'ms', 0)}")
    phase_rows.append(cells)

cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown CPU")
lines = [f"Figures of {datetime.date.today().isoformat()}, {os.cpu_count()} cores, {cpu}; "
         f"load average {load_before} before, {load_after} after. "
         f"Each figure: median of {len(find(floor))} rounds over all cases (min–max); ratio: median over median. "
         f"Times are the process's CPU time, start-up's also wall time, the stalls wall time with the CPU time "
         f"the window's thread used in them, the Clean at 333333 wall time with the client's and the service's CPU time.",
         "",
         "| measurement | figure | floor | ratio |",
         "|---|---|---|---|"]
lines += [f"| {r[0]} | {r[1]} | {r[2]} | {r[3]} |" for r in rows]
lines += ["", "Longest stall of each phase of the session, wall time; the CPU time the window's thread used in it; "
          "the phase's wall time (a stall that spans two phases counts in both):", "",
          "| phase | at 3 x 32767 | at 3 x 333333 |", "|---|---|---|"]
lines += [f"| {r[0]} | {r[1]} | {r[2]} |" for r in phase_rows]
lines += ["", "| goal | limit | ratio | |", "|---|---|---|---|"]
lines += [f"| {g[0]} | {g[1]} | {g[2]} | {g[3]} |" for g in goals]
lines += ["", clean_note]
text = "\n".join(lines)
print(text)

if docs:
    begin, end = "<!-- bench.sh: figures begin -->", "<!-- bench.sh: figures end -->"
    page = open(docs).read()
    if begin not in page or end not in page:
        sys.exit(f"{docs}: no {begin} ... {end} lines to put the figures between")
    head, rest = page.split(begin, 1)
    tail = rest.split(end, 1)[1]
    open(docs, "w").write(f"{head}{begin}\n{text}\n{end}{tail}")
    print(f"\nwritten into {docs}", file=sys.stderr)
PY
