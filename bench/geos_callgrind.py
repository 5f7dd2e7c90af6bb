#!/usr/bin/python3
"""Instructions per call of the kernel's calls and of their GEOS twins in bench_geometry_geos,
counted by callgrind: repeatable where wall times on a shared machine are not.

Usage: bench/geos_callgrind.py [build folder] [--slow]   (needs valgrind)
Prints, per pair, the instructions one call of ours and one call of GEOS's run, and their ratio;
--slow adds the clip of polygons with 4,096 holes (minutes under callgrind).
"""
import os
import re
import subprocess
import sys
import tempfile

# (benchmark case, our call, the GEOS case, GEOS's call): calls named as callgrind shows them.
# Short calls run for longer, so that the first call's loading and warming weigh nothing.
PAIRS = [
    ("BM_ClipToBox/5/0", "Tclipper::clipToBox(",
     "BM_GeosClipToBox/5/0", "GEOSClipByRect_r", 0.001),
    ("BM_ClipToBox/500/0", "Tclipper::clipToBox(",
     "BM_GeosClipToBox/500/0", "GEOSClipByRect_r", 0.001),
    ("BM_ClipToBox/5/1", "Tclipper::clipToBox(",
     "BM_GeosClipToBox/5/1", "GEOSClipByRect_r", 0.001),
    ("BM_ClipToBox/500/1", "Tclipper::clipToBox(",
     "BM_GeosClipToBox/500/1", "GEOSClipByRect_r", 0.001),
    ("BM_PreparedQueries1000Points100k", "TlineMan::inPolygon(double, double, TpreparedPolygon const&)",
     "BM_GeosPreparedQueries1000Points100k", "GEOSPreparedContains_r", 0.1),
    ("BM_SegmentIntersects", "TlinesIntersect::intersects()",
     "BM_GeosSegmentIntersects", "GEOSSegmentIntersection_r", 0.5),
    ("BM_ClipToLoopBox/5/0", "Tclipper::clipToLoop(",
     "BM_GeosClipToLoopBox/5/0", "GEOSIntersection_r", 0.001),
    ("BM_ClipToLoopBox/500/0", "Tclipper::clipToLoop(",
     "BM_GeosClipToLoopBox/500/0", "GEOSIntersection_r", 0.001),
    ("BM_ClipToLoopBox/5/1", "Tclipper::clipToLoop(",
     "BM_GeosClipToLoopBox/5/1", "GEOSIntersection_r", 0.001),
    ("BM_ClipToLoopBox/500/1", "Tclipper::clipToLoop(",
     "BM_GeosClipToLoopBox/500/1", "GEOSIntersection_r", 0.001),
    ("BM_ClipManyHoles/256", "Tclipper::clipToPolygon(",
     "BM_GeosClipManyHoles/256", "GEOSIntersection_r", 0.001),
    ("BM_ClipManyHoles/1024", "Tclipper::clipToPolygon(",
     "BM_GeosClipManyHoles/1024", "GEOSIntersection_r", 0.001),
]
# The polygons with 4,096 holes take minutes under callgrind: asked for by name only.
SLOW = [("BM_ClipManyHoles/4096", "Tclipper::clipToPolygon(",
         "BM_GeosClipManyHoles/4096", "GEOSIntersection_r", 0.001),
        ("BM_ClipNearCopy/0", "Tclipper::clipToPolygon(", "BM_GeosClipNearCopy/0", "GEOSIntersection_r", 0.001),
        ("BM_ClipNearCopy/1", "Tclipper::clipToPolygon(", "BM_GeosClipNearCopy/1", "GEOSIntersection_r", 0.001),
        ("BM_ClipNearCopy/2", "Tclipper::clipToPolygon(", "BM_GeosClipNearCopy/2", "GEOSIntersection_r", 0.001)]


# GEOS's prepared indexes are built during the first queries, in a helper of this name: left out.
FIRST_QUERY = "buildIndexAtFirstQuery"


def calls_into(out, function):
    """Calls into function from code outside it, and their inclusive instructions, read from
    callgrind's own file: its code inlined from headers shows under other file names as if it
    were a function of its own, so every name that holds function counts as inside it."""
    names = {}

    def name(text):
        m = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), "")

    current, target, pending, calls, inclusive = "", "", 0, 0, 0
    with open(out) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                current = name(line[3:])
            elif line.startswith(("cfn=", "cfi=", "cfl=")):
                if line.startswith("cfn="):
                    target = name(line[4:])
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
            elif pending and line and (line[0].isdigit() or line[0] in "+-*"):
                if function in target and function not in current and FIRST_QUERY not in current:
                    calls += pending
                    inclusive += int(line.split()[1])
                pending = 0
    return calls, inclusive


def per_call(program, case, function, folder, seconds):
    """Instructions one call of function runs, in one short run of the case."""
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--compress-strings=yes", f"--callgrind-out-file={out}",
                    program, f"--benchmark_filter=^{re.escape(case)}$", f"--benchmark_min_time={seconds}"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    calls, inclusive = calls_into(out, function)
    if not calls:
        sys.exit(f"{function} not found in the run of {case}")
    return inclusive / calls


def main():
    args = [a for a in sys.argv[1:] if a != "--slow"]
    build = args[0] if args else "build"
    pairs = PAIRS + (SLOW if "--slow" in sys.argv[1:] else [])
    program = os.path.abspath(os.path.join(build, "bench", "bench_geometry_geos"))
    if not os.access(program, os.X_OK):
        sys.exit(f"no {program}: build the target bench_geometry_geos first (needs libgeos-dev)")
    print(f"{'case':40} {'ours Ir':>14} {'GEOS Ir':>14} {'ratio':>7}")
    with tempfile.TemporaryDirectory(prefix="kestrova-callgrind-") as folder:
        for case, ours_fn, geos_case, geos_fn, seconds in pairs:
            ours = per_call(program, case, ours_fn, folder, seconds)
            theirs = per_call(program, geos_case, geos_fn, folder, seconds)
            print(f"{case[3:]:40} {ours:14,.0f} {theirs:14,.0f} {ours / theirs:7.2f}")


if __name__ == "__main__":
    main()
