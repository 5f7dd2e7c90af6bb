#!/usr/bin/env python3
"""Runs a test program's tests a few to a process, for builds whose every process start is dear.

Under the sanitizers a test process costs a quarter to half a second of processor time before and
after its test (the sanitizers' set-up of the program's data, the leak scan at exit), more than most
tests take themselves. CTest then runs batches of tests instead of single tests:

  test_batches.py write PROGRAM OUT.cmake SIZE FILTER [ALONE...]
      Lists PROGRAM's tests matching the GoogleTest FILTER and writes CTest's add_test lines to
      OUT.cmake: batches of up to SIZE consecutive tests; the tests named in ALONE (the slow ones)
      each in a process of their own, under their own names; disabled tests as disabled.
  test_batches.py run PROGRAM TEST...
      Runs the tests in one process. A test that skips there (a test that needs a fresh process
      says so by skipping) runs again alone, and its result there counts. A batch that fails
      names its failed tests; where the process failed without naming one (a leak found at exit,
      an abort), each test runs alone to name the one that fails.
"""
import os
import re
import subprocess
import sys
import threading
import time

# "[  FAILED  ] Suite/Inst.Name/0, where GetParam() = 2 (5 ms)": a name has no comma.
RESULT = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] ([^\s,]+)(, .*)? \(\d+ ms\)$")
SKIP_LINE = r"\[  SKIPPED \]"
# Each test keeps the time limit it has as a process of its own (scripts/test.sh's ctest --timeout);
# CTest's own limit for a batch is that many times its tests.
LIMIT = float(os.environ.get("KESTROVA_TEST_LIMIT", "900"))
RUN = re.compile(r"^\[ RUN +\] (\S+)$")


def list_tests(program, gtest_filter):
    out = subprocess.run([program, "--gtest_list_tests", "--gtest_filter=" + gtest_filter],
                         check=True, capture_output=True, text=True).stdout
    names, suite = [], None
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            names.append(suite + line.split("#")[0].strip())
    return names


def cmake_quote(s):
    return "[==[" + s + "]==]"


def write(program, out, size, gtest_filter, alone):
    names = list_tests(program, gtest_filter)
    alone = set(alone)
    base = os.path.basename(program)
    workdir = os.path.dirname(os.path.abspath(program))
    lines, batch, count = [], [], 0

    def single(name, disabled=False):
        lines.append(f"add_test({cmake_quote(name)} {program} {cmake_quote('--gtest_filter=' + name)})")
        props = f"WORKING_DIRECTORY {workdir} SKIP_REGULAR_EXPRESSION {cmake_quote(SKIP_LINE)}"
        if disabled:
            props += " DISABLED TRUE"
        lines.append(f"set_tests_properties({cmake_quote(name)} PROPERTIES {props})")

    def flush():
        nonlocal batch, count
        if not batch:
            return
        count += 1
        name = f"{base}.batch{count:03d} {batch[0]} and {len(batch) - 1} more"
        if len(batch) == 1:
            single(batch[0])
        else:
            args = " ".join(cmake_quote(n) for n in batch)
            lines.append(f"add_test({cmake_quote(name)} {sys.executable} {os.path.abspath(__file__)} run "
                         f"{program} {args})")
            lines.append(f"set_tests_properties({cmake_quote(name)} PROPERTIES WORKING_DIRECTORY {workdir} "
                         f"TIMEOUT {int(LIMIT * len(batch))})")
        batch = []

    for name in names:
        if "DISABLED_" in name:
            single(name, disabled=True)
        elif name in alone:
            single(name)
        else:
            batch.append(name)
            if len(batch) >= size:
                flush()
    flush()
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out)


def run_tests(program, names):
    """Runs names in one process; returns (exit status, {name: result}, names started unfinished)."""
    proc = subprocess.Popen([program, "--gtest_filter=" + ":".join(names)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    results, started = {}, set()
    test_start = [time.monotonic()]
    done = threading.Event()

    def watch():  # a test past its limit ends the process, and is named as the one that failed
        while not done.wait(1):
            if time.monotonic() - test_start[0] > LIMIT:
                print(f"== a test ran longer than {LIMIT:g} s: its process is ended", flush=True)
                proc.kill()
                return

    def read():
        for line in proc.stdout:
            sys.stdout.write(line)
            line = line.rstrip("\n")
            m = RUN.match(line)
            if m:
                started.add(m.group(1))
                test_start[0] = time.monotonic()
            m = RESULT.match(line)
            if m:
                results[m.group(2)] = m.group(1)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    threading.Thread(target=watch, daemon=True).start()
    status = proc.wait()
    # A process the tests started and left running (a server, after an abort skipped its stop) may
    # hold the output open long after the program's end: what the program wrote is read by then.
    reader.join(10)
    done.set()
    sys.stdout.flush()
    return status, dict(results), started - set(results)


def run(program, names):
    status, results, unfinished = run_tests(program, names)
    failed = [n for n in names if results.get(n) == "FAILED"] + sorted(unfinished)
    # Tests after one that ended the process never started: they run alone.
    again = [n for n in names if results.get(n) == "SKIPPED" or (n not in results and n not in unfinished)]
    alone_failed = []
    if status != 0 and not failed:
        print("== the batch's process failed without naming a test: each runs alone")
        again = names
    for name in again:
        print(f"== {name}: alone")
        s, r, _ = run_tests(program, [name])
        if s != 0 or r.get(name) == "FAILED":
            alone_failed.append(name)
    failed += [n for n in alone_failed if n not in failed]
    if failed:
        print("== failed: " + " ".join(failed))
        return 1
    if status != 0:
        print(f"== the batch's process failed (status {status}) though each of its tests passes alone")
        return 1
    return 0


def main(argv):
    if len(argv) >= 6 and argv[1] == "write":
        write(argv[2], argv[3], int(argv[4]), argv[5], argv[6:])
        return 0
    if len(argv) >= 4 and argv[1] == "run":
        return run(argv[2], argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
