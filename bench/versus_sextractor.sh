#!/usr/bin/env bash
# "find" then "xovh" on the crowded benchmark frame (2150 x 4650 pixels,
# 5,004 stars; tests/support/crowdframe.h) against Source Extractor on the
# same frame, both as whole programs pinned to one core.
#
# Usage: bench/versus_sextractor.sh [ROUNDS] [CPU] [BUILD_DIR]   (from the top folder)
#   ROUNDS     rounds of one run of each program (default 5), after one warm-up run of each
#   CPU        the core both programs are pinned to (default 0)
#   BUILD_DIR  folder holding the built xov and xov_crowdframe (default build)
#
# xov reads the frame ("rdis"), finds its objects ("find", thresky 1.5,
# adusat 60000), re-centres them and measures them ("xovh", diameter 21,
# the benchmark's answers), writing the .pos and .phm files.  Source
# Extractor (Debian's source-extractor, needed only here) runs with its
# example settings, detection and analysis at 1.5 sigma, saturation at
# 60000, gain 1, one thread, in two forms: "aperture", the positions and
# the 21 px aperture flux with its error, the background, the peak, the
# star/galaxy class and the flags; and "full", which adds what "xovh"
# gives beyond that in kind: an iterated centre (XWIN), a total flux (AUTO)
# and a half-light radius.  The output of all goes to files in a temporary
# folder.
#
# Printed: the median time of each, and the ratios of xov's median to each
# Source Extractor median and the medians of their ratios round by round;
# then each catalogue against the frame's truth: the share of the stars
# drawn that it lists within 1.5 px (all of them, and those of S/N 10 or
# more), and the median and mean distance of its positions from the true
# ones over the stars both programs found (xov's re-centred positions from
# the .phm file, Source Extractor's X_IMAGE/Y_IMAGE and XWIN/YWIN).
# The runs go in turn (Source Extractor aperture, full, xov; the order
# rotating), so that all see the same machine load.  This is a benchmark to
# read, not a test: it never fails on a slow ratio.
set -euo pipefail

rounds=${1:-5}
cpu=${2:-0}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${3:-$top/build}" && pwd)
xov=$build/xov
frame=$build/bench/xov_crowdframe
[ -x "$xov" ] && [ -x "$frame" ] || { echo "no xov or bench/xov_crowdframe in $build: build first (cmake --build $build)" >&2; exit 1; }
sex=$(command -v source-extractor || command -v sex || true)
[ -n "$sex" ] || { echo "Source Extractor is not installed (Debian: apt-get install source-extractor)" >&2; exit 1; }
share=/usr/share/source-extractor
[ -d "$share" ] || share=/usr/share/sextractor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$frame" "$work/crowd.fits" "$work/truth.txt"

mkdir "$work/xov" "$work/sex"
ln -s "$work/crowd.fits" "$work/xov/crowd.fits"
ln -s "$work/crowd.fits" "$work/sex/crowd.fits"
# A first start writes the default xovarm.dat; the timed runs read it.
(cd "$work/xov" && echo stop | setsid "$xov" >/dev/null)
printf 'set thresky 1.5\nset adusat 60000\nrdis 1 crowd\nfind 1 bench c\n0\nxovh 1 bench c 21\ny\n\n\n\nstop\n' >"$work/xov/script"
printf '%s\n' NUMBER X_IMAGE Y_IMAGE FLUX_APER FLUXERR_APER MAG_APER MAGERR_APER BACKGROUND FLUX_MAX CLASS_STAR \
    FLAGS >"$work/sex/aperture.param"
printf '%s\n' NUMBER X_IMAGE Y_IMAGE XWIN_IMAGE YWIN_IMAGE FLUX_APER FLUXERR_APER MAG_APER MAGERR_APER \
    FLUX_AUTO MAG_AUTO FLUX_RADIUS BACKGROUND FLUX_MAX CLASS_STAR FLAGS >"$work/sex/full.param"

python3 - "$rounds" "$cpu" "$work" "$xov" "$sex" "$share" <<'PY'
import math, statistics, subprocess, sys, time

rounds, cpu, work, xov, sex, share = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
pin = ["taskset", "-c", cpu]

def run_xov():
    with open(f"{work}/xov/script", "rb") as i, open(f"{work}/xov/out.txt", "wb") as o:
        subprocess.run(pin + ["setsid", "--wait", xov], cwd=f"{work}/xov", stdin=i, stdout=o,
                       stderr=subprocess.STDOUT, check=True)

def run_sex(form):
    cmd = pin + [sex, "crowd.fits", "-c", f"{share}/default.sex", "-PARAMETERS_NAME", f"{form}.param",
                 "-FILTER_NAME", f"{share}/default.conv", "-STARNNW_NAME", f"{share}/default.nnw",
                 "-DETECT_THRESH", "1.5", "-ANALYSIS_THRESH", "1.5", "-PHOT_APERTURES", "21",
                 "-SATUR_LEVEL", "60000", "-GAIN", "1", "-NTHREADS", "1", "-CATALOG_NAME", f"{form}.cat",
                 "-VERBOSE_TYPE", "QUIET"]
    subprocess.run(cmd, cwd=f"{work}/sex", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

def once(fn):
    t0 = time.perf_counter_ns()
    fn()
    return (time.perf_counter_ns() - t0) / 1e6

runs = {"aperture": lambda: run_sex("aperture"), "full": lambda: run_sex("full"), "xov": run_xov}
names = list(runs)
for name in names:
    once(runs[name])
times = {name: [] for name in names}
for k in range(rounds):
    for q in range(len(names)):
        name = names[(k + q) % len(names)]
        times[name].append(once(runs[name]))
med = {name: statistics.median(t) for name, t in times.items()}
def count(path):
    with open(path) as f:
        return sum(1 for line in f if not line.startswith("#"))
with open(f"{work}/xov/bench.pos") as f:
    nxov = int(f.readline().split()[0])
print(f"rounds, pinned to core {cpu}:                 {rounds}")
print(f"Source Extractor aperture, median:      {med['aperture']:.1f} ms  ({count(f'{work}/sex/aperture.cat')} objects)")
print(f"Source Extractor full, median:          {med['full']:.1f} ms  ({count(f'{work}/sex/full.cat')} objects)")
print(f"xov find + xovh, median:                {med['xov']:.1f} ms  ({nxov} objects)")
for form in ("aperture", "full"):
    per = statistics.median(x / s for x, s in zip(times["xov"], times[form]))
    print(f"xov / SE {form:8s}: ratio of medians {med['xov'] / med[form]:.2f}, median of per-round ratios {per:.2f}")

# Against the truth.  A star's S/N within the PSF's noise area (sky 1000,
# read noise 5, gain 1, sigma 3.5 / 2.3548 px), as the frame's tests take it.
truth = []
with open(f"{work}/truth.txt") as f:
    for line in f:
        x, y, flux = map(float, line.split())
        s = 3.5 / 2.3548200450309493
        truth.append((x, y, flux / math.sqrt(flux + 4.0 * math.pi * s * s * (1000.0 + 25.0))))
def xov_positions():
    out = []
    with open(f"{work}/xov/bench.phm") as f:
        for line in f:
            w = line.split()
            if len(w) > 3 and w[0].isdigit() and "." in w[1] and "." in w[2]:
                out.append((float(w[1]), float(w[2])))
    return out
def sex_positions(form, cx, cy):
    cols, out = {}, []
    with open(f"{work}/sex/{form}.cat") as f:
        for line in f:
            w = line.split()
            if line.startswith("#"):
                cols[w[2]] = int(w[1]) - 1
            else:
                out.append((float(w[cols[cx]]), float(w[cols[cy]])))
    return out
def nearest(cat):
    # Per truth star, the distance to the nearest catalogue entry (None
    # beyond 1.5 px), through a grid of 4 px cells.
    grid = {}
    for (x, y) in cat:
        grid.setdefault((int(x // 4), int(y // 4)), []).append((x, y))
    res = []
    for (tx, ty, _) in truth:
        best = None
        for gx in range(int(tx // 4) - 1, int(tx // 4) + 2):
            for gy in range(int(ty // 4) - 1, int(ty // 4) + 2):
                for (x, y) in grid.get((gx, gy), []):
                    d = math.hypot(x - tx, y - ty)
                    if d <= 1.5 and (best is None or d < best):
                        best = d
        res.append(best)
    return res
cats = {"xov": nearest(xov_positions()), "SE aperture (X_IMAGE)": nearest(sex_positions("aperture", "X_IMAGE", "Y_IMAGE")),
        "SE full (XWIN_IMAGE)": nearest(sex_positions("full", "XWIN_IMAGE", "YWIN_IMAGE"))}
both = [k for k in range(len(truth)) if all(c[k] is not None for c in cats.values())]
bright = [k for k in range(len(truth)) if truth[k][2] >= 10.0]
print(f"truth: {len(truth)} stars drawn whole, {len(bright)} of S/N >= 10; {len(both)} found by all")
for name, c in cats.items():
    found = sum(1 for d in c if d is not None)
    fb = sum(1 for k in bright if c[k] is not None)
    ds = [c[k] for k in both]
    print(f"{name:22s}: found {100.0 * found / len(truth):5.1f} % (S/N >= 10: {100.0 * fb / len(bright):5.1f} %), "
          f"distance over common stars median {statistics.median(ds):.3f} px, mean {statistics.fmean(ds):.3f} px")
PY
