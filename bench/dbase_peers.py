#!/usr/bin/python3
"""A dBase table of 100,000 records x 10 fields written by us beside ogr2ogr writing the same
table. Ours is bench_dbase's Append100k (the rows added and every field set through the typed
setters, in process); ogr2ogr converts a CSV of the same values (with its .csvt field types) to a
.dbf as a whole process, and, for reference, the same CSV of one row (its start and its reading of
the CSV are part of its time, as they are of any run of it). Best of several runs on each side;
printed: both times, their ratio (ours / peer, below 1 is faster; aim 0.5 or less) and the system
calls ours makes per record (strace, where installed; aim: well below one).

Usage: /usr/bin/python3 bench/dbase_peers.py [build folder, default build] [runs, default 5]
Needs ogr2ogr (Debian gdal-bin); without it, says so and stops.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
ROWS = 100_000


def write_csv(path, rows):
    """The values bench/dbase.cpp sets: F0, F2... texts "text <row>", F1, F3... row * 0.5 + column."""
    with open(path, "w") as f:
        f.write(",".join("F%d" % c for c in range(10)) + "\n")
        for r in range(rows):
            f.write(",".join(("text %d" % r) if c % 2 == 0 else ("%.2f" % (r * 0.5 + c) if c % 4 == 1 else "%d" % round(r * 0.5 + c))
                             for c in range(10)) + "\n")
    with open(path[:-4] + ".csvt", "w") as f:
        f.write(",".join('"String(12)"' if c % 2 == 0 else ('"Real(12.2)"' if c % 4 == 1 else '"Integer(12)"')
                         for c in range(10)) + "\n")


def best_of(job):
    best = float("inf")
    for _ in range(RUNS):
        start = time.perf_counter()
        job()
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def ours():
    path = os.path.join(BUILD, "bench", "bench_dbase")
    out = subprocess.run([path, "--benchmark_filter=^Append100k", "--benchmark_repetitions=%d" % RUNS,
                          "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[runs[0]["time_unit"]]
    return min(b["real_time"] for b in runs) * scale


def calls_per_record():
    if not shutil.which("strace"):
        return None
    path = os.path.join(BUILD, "bench", "bench_dbase")
    out = subprocess.run(["strace", "-f", "-c", "-e", "trace=read,write,pread64,pwrite64", path,
                          "--benchmark_filter=^Append100k"], capture_output=True, text=True).stderr
    total = [line.split() for line in out.splitlines() if line.strip().endswith("total")]
    return int(total[0][2]) / ROWS if total else None


def main():
    if not shutil.which("ogr2ogr"):
        print("ogr2ogr is not installed (Debian gdal-bin): nothing to compare with")
        return
    with tempfile.TemporaryDirectory() as work:
        big, one = os.path.join(work, "rows.csv"), os.path.join(work, "one.csv")
        write_csv(big, ROWS)
        write_csv(one, 1)

        def convert(csv):
            target = os.path.join(work, "out.dbf")
            if os.path.exists(target):
                os.remove(target)
            subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", target, csv], check=True, capture_output=True)

        peer = best_of(lambda: convert(big))
        start = best_of(lambda: convert(one))
        mine = ours()
        print("100,000 records x 10 fields   ours %7.1f ms   ogr2ogr %7.1f ms (%5.1f ms for one record)" % (mine, peer, start))
        print("ratio ours / ogr2ogr %.2f (aim <= 0.5); beside ogr2ogr less its one-record run %.2f" %
              (mine / peer, mine / max(peer - start, 1e-9)))
        calls = calls_per_record()
        if calls is not None:
            print("reads and writes of ours per record %.3f" % calls)


if __name__ == "__main__":
    main()
