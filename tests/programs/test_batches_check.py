#!/usr/bin/env python3
"""Checks tests/support/test_batches.py against a stand-in test program: a batch passes only when
every test in it passes, names each test that fails, and gives a test that needs a process of its
own (it skips in the batch) or that the process's end finds at fault its own run."""
import os
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "support", "test_batches.py")

# A program that answers as a GoogleTest program does, for the names the cases below use:
#   Ok.*, Param.* pass;                 Fail.*   fails;
#   Fresh.*    skips unless first in its process, and passes there;
#   Leak.*     passes, but the process exits 1 after its tests (as a leak found at exit);
#   Abort.*    ends the process in the middle of the test;
#   FreshOnly.* fails unless first in its process;   Hang.* never ends;
#   Orphan.*   leaves a process holding the output behind (its pid in ORPHAN_PID) and aborts.
STAND_IN = r'''#!/usr/bin/env python3
import os, sys
args = sys.argv[1:]
names = ["Ok.A", "Ok.B", "Fail.C", "Fresh.D", "Leak.E", "Abort.F", "FreshOnly.G", "DISABLED_Ok.H", "Param.I/0"]
if "--gtest_list_tests" in args:
    suites = {}
    skip = [a[len("--gtest_filter=-"):-1] for a in args if a.startswith("--gtest_filter=-")]
    for n in [n for n in names if not any(n.startswith(s) for s in skip)]:
        s, t = n.split(".")
        suites.setdefault(s, []).append(t)
    for s, ts in suites.items():
        print(s + ".")
        for t in ts:
            print("  " + t + ("  # GetParam() = 1" if "/" in t else ""))
    sys.exit(0)
run = [a[len("--gtest_filter="):] for a in args if a.startswith("--gtest_filter=")][0].split(":")
status, first = 0, True
for n in run:
    print("[ RUN      ] " + n, flush=True)
    suite = n.split(".")[0]
    if suite == "Hang":
        import time; time.sleep(600)
    if suite == "Orphan":
        import subprocess
        open(os.environ["ORPHAN_PID"], "w").write(str(subprocess.Popen(["sleep", "300"]).pid))
        sys.stdout.flush(); os._exit(134)
    if suite == "Abort":
        sys.stdout.flush(); os._exit(134)
    if suite == "Fail" or (suite == "FreshOnly" and not first):
        print("[  FAILED  ] " + n + (", where GetParam() = 1" if "/" in n else "") + " (3 ms)")
        status = 1
    elif suite == "Fresh" and not first:
        print("[  SKIPPED ] " + n + " (0 ms)")
    else:
        print("[       OK ] " + n + " (1 ms)")
    if suite == "Leak":
        status = 1
    first = False
sys.exit(status)
'''


def main():
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, "stand_in")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
        failures = []

        orphans = os.path.join(tmp, "orphan.pid")

        def case(names, want_status, want_failed, limit="900"):
            r = subprocess.run([sys.executable, RUNNER, "run", program, *names], capture_output=True, text=True,
                               env=dict(os.environ, KESTROVA_TEST_LIMIT=limit, ORPHAN_PID=orphans), timeout=120)
            failed_line = [l for l in r.stdout.splitlines() if l.startswith("== failed: ")]
            failed = failed_line[0][len("== failed: "):].split() if failed_line else []
            if (r.returncode != 0) != want_status or sorted(failed) != sorted(want_failed):
                failures.append(f"{names}: status {r.returncode}, failed {failed}; wanted "
                                f"{'failure' if want_status else 'success'}, failed {want_failed}\n{r.stdout}")

        case(["Ok.A", "Ok.B", "Param.I/0"], False, [])
        case(["Ok.A", "Fail.C", "Ok.B"], True, ["Fail.C"])
        case(["Ok.A", "Fresh.D"], False, [])                       # skipped in the batch, passes alone
        case(["Ok.A", "Leak.E", "Ok.B"], True, ["Leak.E"])         # the process's end named by a run alone
        case(["Ok.A", "Abort.F", "Ok.B"], True, ["Abort.F"])       # the rest still runs
        case(["Abort.F", "Fail.C"], True, ["Abort.F", "Fail.C"])   # and what fails among it is named
        case(["Ok.A", "FreshOnly.G"], True, ["FreshOnly.G"])       # a failure in the batch stands
        # Each test keeps its own time limit (long enough for a start on a busy machine).
        case(["Ok.A", "Hang.J", "Ok.B"], True, ["Hang.J"], limit="20")
        # A process left behind that holds the output does not keep the batch from its end.
        try:
            case(["Ok.A", "Orphan.K", "Ok.B"], True, ["Orphan.K"])
        except subprocess.TimeoutExpired:
            failures.append("a batch whose test left a process holding its output never ended")
        finally:
            if os.path.exists(orphans):
                os.kill(int(open(orphans).read()), 9)

        # The CTest list: batches of two, one slow test alone, the disabled test kept but not run.
        out = os.path.join(tmp, "tests.cmake")
        subprocess.run([sys.executable, RUNNER, "write", program, out, "2", "-Abort.*", "Fresh.D"], check=True)
        text = open(out).read()
        lines = text.splitlines()
        adds = [l for l in lines if l.startswith("add_test(")]
        want = ["stand_in.batch001 Ok.A and 1 more", "[==[Fresh.D]==]", "stand_in.batch002 Fail.C and 1 more",
                "[==[DISABLED_Ok.H]==]", "stand_in.batch003 FreshOnly.G and 1 more"]
        if len(adds) != len(want) or any(w not in a for w, a in zip(want, adds)):
            failures.append("tests written:\n" + text)
        if "Abort.F" in text or "DISABLED TRUE" not in text or "Param.I/0" not in text:
            failures.append("filter, disabled test or parameterised name not kept:\n" + text)

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
