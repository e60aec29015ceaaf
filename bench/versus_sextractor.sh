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
# Source Extractor median and the medians of their ratios round by round.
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
"$frame" "$work/crowd.fits"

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
import statistics, subprocess, sys, time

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
PY
