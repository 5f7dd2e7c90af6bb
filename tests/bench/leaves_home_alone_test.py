#!/usr/bin/python3
"""The check that a benchmark leaves the user's files alone (leaves_home_alone.py), run with
fontconfig's caches out of date as right after a font package's install: the benchmark given
passes it (fontconfig caches in the program's own folder), and a program that writes a file into
a folder of the user's fails it, that file named.
Usage: leaves_home_alone_test.py <benchmark program>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import leaves_home_alone  # noqa: E402


def main():
    failed = 0
    problems, output = leaves_home_alone.check(sys.argv[1], stale_fonts=True)
    if problems:
        print(output)
        print("\n".join(problems[:50]))
        failed = 1
    else:
        print("%s wrote only in its own folder while the font caches were out of date" % os.path.basename(sys.argv[1]))
    # The same check still sees a write into the user's files (through strace: a read-only home
    # keeps all but root from writing there, so the file lies in a folder the user may write).
    if not leaves_home_alone.strace_usable():
        print("note: strace is missing or may not trace here: a write into the user's folder is not looked for")
        return failed
    with tempfile.TemporaryDirectory(prefix="kestrova-userfiles-") as user:
        notes = os.path.join(os.path.realpath(user), "notes.txt")
        writer = os.path.join(user, "writes-a-users-file")
        with open(writer, "w") as f:
            f.write("#!/bin/sh\necho changed > '%s'\n" % notes)
        os.chmod(writer, 0o755)
        problems, output = leaves_home_alone.check(writer, stale_fonts=True)
        wanted = "written outside its own folder: " + notes
        if wanted not in problems:
            print("a write into the user's folder went unseen (%s): %s\n%s" % (wanted, problems, output))
            failed = 1
        else:
            print("a write into the user's folder is caught: " + wanted)
    return failed


if __name__ == "__main__":
    sys.exit(main())
