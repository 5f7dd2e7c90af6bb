#!/usr/bin/python3
# A program that shows no window and draws no text loads none of the window, font and text
# libraries, and the CSV export neither the zone nor the ZIP library: neither at its start (what
# ldd lists) nor while it runs (what the dynamic loader reports of a run, libraries opened later
# included). The runs: the CSV export of a table of a few rows (bench_csv_export), and the data
# builder's start up to its first missing package file.
# The builder's later steps load what they call: NetCDF and its libraries for the map images, ICU
# for the word list, fontconfig and FreeType for the preview's labels; those are not checked here.
# Usage: loads_only_what_it_calls.py csv <bench_csv_export> | data <kestrova_data> [--runtime-linked-in]
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

# SDL2, the X11 libraries, fontconfig, FreeType and ICU, by the names of their files.
UNWANTED = re.compile(r"^lib(SDL2|X11|X11-xcb|Xrandr|Xext|Xrender|Xcursor|Xi|xcb|fontconfig|freetype|icu\w*)[-.]")
# A CSV export asks for no time zone and opens no archive: neither library is loaded for it.
CSV_UNWANTED = re.compile(r"^lib(date-tz|minizip)[-.]")
# A program with the C++ runtime linked in (--runtime-linked-in): the shared one loaded beside it
# would mean that a C++ library came with another, and two runtimes in one process.
SHARED_RUNTIME = re.compile(r"^libstdc\+\+\.so")


def at_start(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if "=>" in line}


def while_running(cmd, env):
    run = subprocess.run(cmd, env=dict(env, LD_DEBUG="files"), capture_output=True, text=True)
    loaded = {m.group(1) for m in re.finditer(r"file=(\S+)\s+\[0\];\s+(?:needed|dynamically loaded)", run.stderr)}
    return run, {os.path.basename(name) for name in loaded}


def main():
    kind, program = sys.argv[1], sys.argv[2]
    linked_in = "--runtime-linked-in" in sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="kestrova-loads-") as work:
        env = dict(os.environ, HOME=work, TMPDIR=work, XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_DOCUMENTS_DIR=os.path.join(work, "Documents"))
        if kind == "csv":
            db = os.path.join(work, "rows.db")
            with sqlite3.connect(db) as c:
                c.execute("CREATE TABLE t(a TEXT, b INTEGER, c DOUBLE)")
                c.executemany("INSERT INTO t VALUES (?, ?, ?)", [("place %d" % i, i, i / 4) for i in range(5)])
            out = os.path.join(work, "t.csv")
            run, loaded = while_running([program],
                                        dict(env, KESTROVA_CSV_DB=db, KESTROVA_CSV_OUT=out))
            done = run.returncode == 0 and os.path.exists(out) and open(out).read().count("\n") == 6
        else:
            cmd = [program, "--target", os.path.join(work, "folder"), "--cache", os.path.join(work, "packages"),
                   "--no-fetch"]
            run, loaded = while_running(cmd, env)
            done = run.returncode == 1 and "data: failed" in run.stdout + run.stderr
        if not done:
            print("the run did not go as it should (status %d):\n%s%s" % (run.returncode, run.stdout, run.stderr[-3000:]))
            return 1
        failed = 0
        for when, names in (("at start", at_start(program)), ("while running", loaded)):
            unwanted = sorted(n for n in names if UNWANTED.match(n) or (kind == "csv" and CSV_UNWANTED.match(n))
                              or (linked_in and SHARED_RUNTIME.match(n)))
            print("%s, %s: %d libraries%s" % (os.path.basename(program), when, len(names),
                                               ", of them unwanted: " + " ".join(unwanted) if unwanted else ""))
            failed += bool(unwanted)
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
