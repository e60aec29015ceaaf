#!/usr/bin/env bash
# Whole-process cost of starting xov and typing "stop", against the floor: a
# bare C program that links CFITSIO and reads a 31 x 31 FITS file.
#
# Usage: bench/startup.sh [RUNS] [BUILD_DIR]      (from the top folder)
#   RUNS       paired runs (default 200), after 20 unpaired warm-up runs
#   BUILD_DIR  folder holding the built xov (default build)
#
# Each pair runs both programs back to back, in alternating order, through the
# same launcher (a new session, "stop" on standard input, output discarded),
# so that both see the same machine load.  Printed: the median time of each
# and the ratio of the medians, and the median of the per-pair ratios with
# their spread (quartiles, 10th and 90th percentiles).
# This is a benchmark to read, not a test: it never fails on a slow ratio.
set -euo pipefail

runs=${1:-200}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$top/build}
xov=$(cd "$build" && pwd)/xov
[ -x "$xov" ] || { echo "no xov in $build: build first (cmake --build $build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -Wextra -o "$work/bare_fitsread" "$top/bench/bare_fitsread.c" \
   $(pkg-config --cflags --libs cfitsio)
"$work/bare_fitsread" make "$work/tiny.fits"
mkdir "$work/xovdir"
# A first start writes the default xovarm.dat; the timed starts read it.
(cd "$work/xovdir" && echo stop | setsid "$xov" >/dev/null)

python3 - "$runs" "$work" "$xov" <<'PY'
import statistics, subprocess, sys, time

runs, work, xov = int(sys.argv[1]), sys.argv[2], sys.argv[3]
bare = ([f"{work}/bare_fitsread", f"{work}/tiny.fits"], work)
prog = ([xov], f"{work}/xovdir")

def once(cmd):
    argv, cwd = cmd
    t0 = time.perf_counter_ns()
    subprocess.run(argv, cwd=cwd, input=b"stop\n", stdout=subprocess.DEVNULL,
                   start_new_session=True, check=True)
    return (time.perf_counter_ns() - t0) / 1e6

for _ in range(20):
    once(bare); once(prog)
tb, tx = [], []
for k in range(runs):
    if k % 2:
        tx.append(once(prog)); tb.append(once(bare))
    else:
        tb.append(once(bare)); tx.append(once(prog))
mb, mx = statistics.median(tb), statistics.median(tx)
ratios = [x / b for x, b in zip(tx, tb)]
pair = statistics.median(ratios)
quart = statistics.quantiles(ratios, n=4)
dec = statistics.quantiles(ratios, n=10)
print(f"paired runs:                 {runs}")
print(f"bare CFITSIO reader, median: {mb:.3f} ms")
print(f"xov start + stop, median:    {mx:.3f} ms")
print(f"ratio of medians:            {mx / mb:.2f}")
print(f"median of per-pair ratios:   {pair:.2f}")
print(f"per-pair ratios, quartiles:  {quart[0]:.2f} .. {quart[2]:.2f}")
print(f"per-pair ratios, 10%..90%:   {dec[0]:.2f} .. {dec[8]:.2f}")
PY
