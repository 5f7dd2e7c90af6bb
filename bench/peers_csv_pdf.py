#!/usr/bin/python3
# Runs the CSV export and the PDF of an image through our benchmarks and through the tools people
# use for the same jobs, on the same inputs, and prints each ratio (ours / peer; below 1 is faster).
#   CSV: table t of 100,000 rows (two texts, two integers, a real) exported by SaveAsCSV in process,
#        and by the sqlite3 shell's -csv (a whole process: the shell has no other form; for
#        reference also less the time the shell takes to start and answer one row); then ours as
#        a whole process too (bench_csv_export, a program of its own with no benchmark library:
#        start, services object, export, end; its home kept from run to run), in turns
#        with the shell (medians), on that table and on a table of one row, and for reference beside
#        the shell with its file and folder then synced to disk as a save of ours syncs them (what
#        the two syncs cost on this disk at this load); each CSV read back must
#        hold the shell's records; the shared libraries each process loads, the files each
#        looks at and opens where strace is installed, and the instructions a one-row run of each
#        takes where valgrind is (callgrind: unmoved by a busy machine, wall times are not).
#   PDF: the 2000 x 1000 image of bench/pdf.cpp written by BMtoPDF, and converted by img2pdf in
#        process, from a PNG (img2pdf copies its compressed rows) and, for reference, from the raw
#        pixels (a PPM, which img2pdf compresses itself).
# Times are the best of several runs on each side, or medians of runs in turns, so a busy machine
# disturbs both alike.
# Usage: /usr/bin/python3 bench/peers_csv_pdf.py [build folder, default build] [csv | pdf, default both]
import csv
import io
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
JOBS = sys.argv[2:] or ["csv", "pdf"]
RUNS = 10


def best_of(job, runs=RUNS):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        job()
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def ours(binary, name, env=None):
    """Best real time in ms and the counters of one of our benchmarks."""
    path = os.path.join(BUILD, "bench", binary)
    out = subprocess.run([path, "--benchmark_filter=^" + name + "$", "--benchmark_repetitions=%d" % RUNS,
                          "--benchmark_format=json"], env=dict(os.environ, **(env or {})),
                         capture_output=True, text=True, check=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or any(b.get("error_occurred") for b in runs):
        raise RuntimeError(name + " failed")
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[runs[0]["time_unit"]]
    return min(b["real_time"] for b in runs) * scale, runs[0]


def line(job, ours_ms, peer, peer_ms, aim):
    ratio = ours_ms / peer_ms
    print("%-44s ours %8.1f ms  %-24s %8.1f ms  ratio %5.2f  (aim <= %.1f) %s" %
          (job, ours_ms, peer, peer_ms, ratio, aim, "ok" if ratio <= aim else "OVER"))


def paired(ours_job, peer_job, rounds=RUNS):
    """Median times in ms of two jobs run in turns (the first of each round alternating), so that
    a busy machine slows both alike."""
    mine, theirs = [], []
    for r in range(rounds):
        order = [(ours_job, mine), (peer_job, theirs)]
        for job, times in order if r % 2 == 0 else reversed(order):
            start = time.perf_counter()
            job()
            times.append(time.perf_counter() - start)
    return statistics.median(mine) * 1000.0, statistics.median(theirs) * 1000.0


def loaded(cmd, env=None):
    """The shared libraries a run of the command loads, at its start and later, as the dynamic
    loader reports them."""
    err = subprocess.run(cmd, env=dict(os.environ, LD_DEBUG="files", **(env or {})), stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True).stderr
    return sorted({m.group(1) for m in re.finditer(r"file=(\S+)\s+\[0\];\s+(?:needed|dynamically loaded)", err)})


def make_table(db, rows):
    subprocess.run(["sqlite3", db,
                    "CREATE TABLE t(a TEXT, b INTEGER, c DOUBLE, d TEXT, e INTEGER);"
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
                    "INSERT INTO t SELECT 'place, \"' || i || '\"', i, i * 0.25, 'zone ' || (i %% 24), i %% 7 FROM n;"
                    % (rows - 1)], check=True)


def records(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def csv_export(work):
    if not shutil.which("sqlite3"):
        print("CSV: sqlite3 shell not installed (Debian package sqlite3), skipped")
        return
    db = os.path.join(work, "rows.db")
    make_table(db, 100000)
    target = os.path.join(work, "shell.csv")

    def shell(table=db, out=target):
        def run():
            with open(out, "wb") as f:
                subprocess.run(["sqlite3", "-csv", "-header", table, "SELECT * FROM t"], stdout=f, check=True)
        return run

    def flushed(table, out=target):
        """The shell's export, then its file and folder synced to disk, as a save of ours syncs them
        (for reference: what the syncs cost on this disk at this load)."""
        write = shell(table, out)

        def run():
            write()
            for path, flags in ((out, os.O_RDONLY), (os.path.dirname(out), os.O_RDONLY | os.O_DIRECTORY)):
                fd = os.open(path, flags)
                try:
                    os.fsync(fd)
                finally:
                    os.close(fd)
        return run

    def started():
        subprocess.run(["sqlite3", "-csv", db, "SELECT 1"], stdout=subprocess.DEVNULL, check=True)

    peer_ms = best_of(shell())
    start_ms = best_of(started)
    ours_ms, _ = ours("bench_sqlite_rows", "BM_SaveAsCSV/100000", {"KESTROVA_BENCH_CSV_DB": db})
    line("CSV of 100,000 rows", ours_ms, "sqlite3 -csv (process)", peer_ms, 1.2)
    line("  (for reference, the shell's start-up off)", ours_ms, "sqlite3 -csv (export)", peer_ms - start_ms, 1.2)
    program = os.path.join(BUILD, "bench", "bench_csv_export")
    if not os.access(program, os.X_OK):
        print("CSV as a whole process: build the target bench_csv_export first, skipped")
        return
    ours_cmd = [program]
    mine = os.path.join(work, "ours.csv")
    # The program's home, settings and log stay from run to run, as a user's do.
    home = os.path.join(work, "ours-home")

    def whole(table, out=mine):
        env = dict(os.environ, KESTROVA_CSV_DB=table, KESTROVA_CSV_OUT=out, KESTROVA_CSV_HOME=home)
        return lambda: subprocess.run(ours_cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      check=True)

    # The whole process of each, start to end, in turns: the table of 100,000 rows, and a table of
    # one row, where starting and ending is nearly all there is. Each CSV is read back and must
    # hold the same records as the shell's (the shell quotes a text only where it must, we quote
    # every text; both end rows as they always do).
    one = os.path.join(work, "one.db")
    make_table(one, 1)
    for name, table, aim in (("CSV of 100,000 rows, whole process", db, 1.0), ("CSV of one row, whole process", one, 1.5)):
        ours_whole, peer_whole = paired(whole(table), shell(table), max(RUNS, 15))
        line(name + " (median)", ours_whole, "sqlite3 -csv (process)", peer_whole, aim)
        same = records(mine) == records(target)
        print("%-44s %s" % ("  the same records as the shell's", "yes" if same else "NO: the files differ"))
        ours_whole, peer_whole = paired(whole(table), flushed(table), max(RUNS, 15))
        line("  (for reference, the shell's file synced)", ours_whole, "sqlite3 -csv + fsync", peer_whole, aim)
    print("%-44s ours %8.1f ms  %-24s %8.1f ms" % ("  starting and ending alone (best)", best_of(whole("-")),
                                                    "sqlite3 -csv SELECT 1", start_ms))
    libraries = loaded(ours_cmd, {"KESTROVA_CSV_DB": one, "KESTROVA_CSV_OUT": mine, "KESTROVA_CSV_HOME": home})
    shells = loaded(["sqlite3", "-csv", "-header", one, "SELECT * FROM t"])
    print("%-44s ours %d, sqlite3 %d: %s" % ("  shared libraries loaded", len(libraries), len(shells), " ".join(libraries)))
    if shutil.which("strace"):
        def calls(cmd, env=None):
            """stat and open calls of one run, as strace -c counts them."""
            counts = os.path.join(work, "calls.txt")
            subprocess.run(["strace", "-f", "-c", "-o", counts] + cmd, env=dict(os.environ, **(env or {})),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            found = {"stat": 0, "open": 0}
            for row in open(counts).read().splitlines():
                fields = row.split()
                if len(fields) >= 5 and fields[-1] in ("newfstatat", "statx", "stat", "lstat", "fstatat64"):
                    found["stat"] += int(fields[3])
                elif len(fields) >= 5 and fields[-1] in ("openat", "open"):
                    found["open"] += int(fields[3])
            return found
        mine_calls = calls(ours_cmd, {"KESTROVA_CSV_DB": db, "KESTROVA_CSV_OUT": mine, "KESTROVA_CSV_HOME": home})
        theirs = calls(["sqlite3", "-csv", "-header", db, "SELECT * FROM t"])
        print("%-44s ours %5d stat %4d open   sqlite3 %5d stat %4d open" %
              ("  files looked at and opened", mine_calls["stat"], mine_calls["open"], theirs["stat"], theirs["open"]))
    if shutil.which("valgrind"):
        def instructions(cmd, env=None):
            """User-space instructions of one whole run, loader included, as callgrind counts them: the
            same on a busy machine as on a quiet one."""
            err = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(work, "cg.out")]
                                 + cmd, env=dict(os.environ, **(env or {})), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, check=True).stderr
            return int(re.search(r"Collected : (\d+)", err).group(1))
        mine_ir = instructions(ours_cmd, {"KESTROVA_CSV_DB": one, "KESTROVA_CSV_OUT": mine, "KESTROVA_CSV_HOME": home})
        theirs_ir = instructions(["sqlite3", "-csv", "-header", one, "SELECT * FROM t"])
        print("%-44s ours %8.2fM      sqlite3 %8.2fM   ratio %5.2f" %
              ("  instructions of a one-row run (callgrind)", mine_ir / 1e6, theirs_ir / 1e6, mine_ir / theirs_ir))


def bench_image():
    """The image of bench/pdf.cpp as red, green, blue rows: (x ^ y, y, x) modulo 256."""
    rows = bytearray(2000 * 1000 * 3)
    xs = range(2000)
    for y in range(1000):
        row = bytearray(6000)
        row[0::3] = bytes((x ^ y) & 255 for x in xs)
        row[1::3] = bytes([y & 255]) * 2000
        row[2::3] = bytes(x & 255 for x in xs)
        rows[y * 6000:(y + 1) * 6000] = row
    return bytes(rows)


def pdf_of_image():
    try:
        import img2pdf
        from PIL import Image
    except ImportError:
        print("PDF: img2pdf or PIL not installed (Debian packages python3-img2pdf, python3-pil), skipped")
        return
    image = Image.frombytes("RGB", (2000, 1000), bench_image())
    png = io.BytesIO()
    image.save(png, format="PNG")
    png = png.getvalue()
    ppm = b"P6 2000 1000 255\n" + image.tobytes()
    peer_pdf = img2pdf.convert(png)
    peer_ms = best_of(lambda: img2pdf.convert(png))
    raw_ms = best_of(lambda: img2pdf.convert(ppm), 3)
    ours_ms, run = ours("bench_pdf", "BMtoPDF_2000x1000")
    line("PDF of a 2000 x 1000 image", ours_ms, "img2pdf from PNG", peer_ms, 2.0)
    line("  (for reference, from raw pixels)", ours_ms, "img2pdf from PPM", raw_ms, 2.0)
    size = run["bytes"]
    print("%-44s ours %8d B   %-24s %8d B   ratio %5.2f  (aim <= 1.5) %s" %
          ("PDF file size", size, "img2pdf", len(peer_pdf), size / len(peer_pdf),
           "ok" if size / len(peer_pdf) <= 1.5 else "OVER"))


def main():
    with tempfile.TemporaryDirectory(prefix="kestrova-peers-") as work:
        if "csv" in JOBS:
            csv_export(work)
        if "pdf" in JOBS:
            pdf_of_image()


if __name__ == "__main__":
    main()
