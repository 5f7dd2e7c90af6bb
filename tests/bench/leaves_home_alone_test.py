#!/usr/bin/python3
"""The check that a benchmark leaves the user's files alone (leaves_home_alone.py), right after a
font package's install: a system font folder newer than fontconfig's cache of it, made so in a
mount namespace of the check's own (a copy of the folder in memory mounted over it; the machine's
own folders and caches stay as they are). The benchmark given passes it, and fontconfig has cached
that folder anew in the program's own folder, so the caches were truly out of date. And the check
still catches a program that changes a file in a folder of the user's, each way a file is written.
Usage: leaves_home_alone_test.py <benchmark program>
Ends with 77 (skipped) where no private mount namespace may be made here, after the writers' cases.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import leaves_home_alone  # noqa: E402

# The folder of the face the program draws its text with, which every fontconfig scan reads.
FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"
SKIPPED = 77
INSIDE = "--in-private-mounts"
SYSTEM_CACHES = "/var/cache/fontconfig"

# A file mapped shared to read (from a descriptor open to write), and that mapping made writable.
MAPPED = "C.mmap.restype = ctypes.c_void_p; a = C.mmap(None, 4096, 1, 1, os.open(P, os.O_RDWR), 0); "
WRITABLE = "C.mprotect(ctypes.c_void_p(a), 4096, 3); ctypes.memmove(a, b'X', 1)"
# Programs that change a file of the user's, each its own way; the file exists before.
WRITERS = {
    "a new file": "open(P + '.new', 'w').write('changed')",
    "written over": "open(P, 'w').write('changed')",
    "appended to": "open(P, 'a').write('changed')",
    "opened to read and write, written in place": "f = os.open(P, os.O_RDWR); os.pwrite(f, b'X', 0)",
    "through a shared mapping": "f = os.open(P, os.O_RDWR); m = mmap.mmap(f, 4); m[0:1] = b'X'; m.flush()",
    "cut short": "f = os.open(P, os.O_RDWR); os.ftruncate(f, 1)",
    "renamed": "os.rename(P, P + '.old')",
    "removed": "os.unlink(P)",
    "its mode changed": "os.chmod(P, 0o600)",
    "spliced into from a pipe": "r, w = os.pipe(); os.write(w, b'X'); os.splice(r, os.open(P, os.O_RDWR), 1)",
    "its times set through a descriptor": "os.utime(os.open(P, os.O_RDONLY), (0, 0))",
    "a socket named beside it": "socket.socket(socket.AF_UNIX).bind(P + '.sock')",
    "mapped to read, then made writable": MAPPED + WRITABLE,
    "mapped to read, then made writable by another thread":
        MAPPED + "t = threading.Thread(target=lambda: (%s)); t.start(); t.join()" % WRITABLE.replace("; ", ", "),
    # Threads share one current folder: a thread that last saw its own folder as current cuts the
    # file short by its name alone after another thread changed to the user's folder.
    "cut short by its name alone, in a folder another thread changed to":
        "T = os.environ['TMPDIR']; os.chdir(T); a, b = threading.Event(), threading.Event(); "
        "t = threading.Thread(target=lambda: (os.close(os.open('.', os.O_RDONLY)), a.set(), b.wait(), "
        "os.truncate(os.path.basename(P), 1))); t.start(); a.wait(); os.chdir(os.path.dirname(P)); b.set(); t.join(); "
        "os.chdir(T)",
}
# Ways round the check that it refuses as they are, the phrase it gives: a path the kernel follows
# through a descriptor, a link of the program's own out of its folder, a ring of requests.
DETOURS = {
    "cut short through its descriptor's name": ("os.truncate('/proc/self/fd/%d' % os.open(P, os.O_RDONLY), 1)",
                                                "through a link of the kernel's: /proc/self/fd/"),
    "removed through a link in the program's own folder":
        ("L = os.environ['TMPDIR'] + '/l'; os.symlink(os.path.dirname(P), L); os.unlink(L + '/notes.txt'); os.unlink(L)",
         "a link out of its own folder, to "),
    "written by a ring of requests": ("C.syscall(425, 4, ctypes.create_string_buffer(120))", "no trace shows: io_uring_setup"),
}


def stale_font_folder(scratch):
    """In this process's own mount namespace: the font folder copied into memory, its copy's time
    now, and mounted over it; the system's font caches too, as they are, so that a program that
    wrote there (a fault the check reports) would change only the copy. The problem, or None."""
    if not os.path.isdir(FONT_FOLDER):
        return "%s is missing (scripts/setup.sh installs it)" % FONT_FOLDER
    steps = [["mount", "--make-rprivate", "/"]]
    for folder in (SYSTEM_CACHES, FONT_FOLDER):
        if os.path.isdir(folder):
            copy = tempfile.mkdtemp(dir=scratch)
            steps += [["mount", "-t", "tmpfs", "kestrova-fonts", copy], ["cp", "-R", "--preserve=mode,timestamps", folder + "/.", copy],
                      ["mount", "--bind", copy, folder]]
    steps.append(["touch", FONT_FOLDER])
    for step in steps:
        run = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if run.returncode != 0:
            return "%s: %s" % (" ".join(step), run.stdout.decode("utf-8", "replace").strip())
    return None


def in_private_mounts(exe, scratch):
    """The benchmark after a font install, the copies' mount points made in scratch; 0 when it passed."""
    problem = stale_font_folder(scratch)
    if problem:
        print("the font folder could not be made newer than its cache: " + problem)
        return 1
    print("%s is newer than every cache of it, as after a font install" % FONT_FOLDER)
    writes = []
    problems, output = leaves_home_alone.check(exe, writes)
    if problems:
        print(output)
        print("\n".join(problems[:50]))
        return 1
    recached = [w for w in writes if "/kestrova-bench-" in w and re.search(r"/fontconfig/[^/]*\.cache-\d+$", w)]
    if leaves_home_alone.strace_usable() and not recached:
        print("the program wrote no font cache of its own: fontconfig did not find the folder out of date\n" + output)
        return 1
    print("%s wrote only in its own folder after a font install (fontconfig's fresh cache: %s)"
          % (os.path.basename(exe), ", ".join(sorted(set(recached))) or "not traced"))
    return 0


def writers_caught():
    """Each writer fails the check, the file it changed named, and each detour with its phrase; 0
    when all did."""
    if not leaves_home_alone.strace_usable():
        print("note: strace is missing or may not trace here: a write into the user's folder is not looked for")
        return 0
    failed = 0
    cases = {way: (code, None) for way, code in WRITERS.items()}
    cases.update(DETOURS)
    for way, (code, phrase) in cases.items():
        # A folder of the user's (root may write into the read-only home too, but other users may not).
        with tempfile.TemporaryDirectory(prefix="kestrova-userfiles-") as user:
            notes = os.path.join(os.path.realpath(user), "notes.txt")
            with open(notes, "w") as f:
                f.write("the user's own words\n")
            writer = os.path.join(user, "writer")
            with open(writer, "w") as f:
                f.write("#!/usr/bin/python3 -IB\nimport ctypes, mmap, os, socket, threading\nC = ctypes.CDLL(None)\nP = %r\n%s\n"
                        % (notes, code))
            os.chmod(writer, 0o755)
            problems, output = leaves_home_alone.check(writer)
            wanted = phrase or "written outside its own folder: " + notes
            if not any((wanted in p) if phrase else p.startswith(wanted) for p in problems):
                print("a file of the user's %s went unseen: %s\n%s" % (way, problems, output))
                failed = 1
            else:
                print("a file of the user's %s is caught" % way)
    return failed


def odd_temporary_folder(exe):
    """The benchmark passes where the temporary folder's name has letters strace writes escaped
    (not ASCII, the marks round its names); 0 when it did."""
    with tempfile.TemporaryDirectory(prefix='kestrova-\u00e9t\u00e9 <">-') as odd:
        was, tempfile.tempdir = tempfile.tempdir, odd  # where check() makes its folders
        try:
            problems, output = leaves_home_alone.check(exe)
        finally:
            tempfile.tempdir = was
    if problems:
        print("in a temporary folder named %r:\n%s\n%s" % (odd, output, "\n".join(problems[:50])))
        return 1
    print("%s wrote only in its own folder below %r" % (os.path.basename(exe), odd))
    return 0


def main():
    sys.stdout.reconfigure(errors="backslashreplace")  # a name that is not UTF-8, as its bytes
    if sys.argv[1] == INSIDE:
        return in_private_mounts(sys.argv[2], sys.argv[3])
    exe = os.path.abspath(sys.argv[1])
    failed = writers_caught() | odd_temporary_folder(exe)
    # A mount namespace of its own: root's, or a user namespace's where a user may make one.
    unshare = shutil.which("unshare")
    for how in (["-m"], ["-r", "-m"]):
        if unshare and subprocess.run([unshare] + how + ["true"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL).returncode == 0:
            with tempfile.TemporaryDirectory(prefix="kestrova-fontfolders-") as scratch:
                return subprocess.run([unshare] + how + [sys.executable, os.path.abspath(__file__), INSIDE, exe, scratch]
                                      ).returncode or failed
    print("skipped: no private mount namespace may be made here (unshare -m; a container without the right to "
          "mount), so no font folder can be made newer than its cache without changing the machine's")
    return failed or SKIPPED


if __name__ == "__main__":
    sys.exit(main())
