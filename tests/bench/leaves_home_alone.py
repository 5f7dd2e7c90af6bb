#!/usr/bin/python3
"""Runs one benchmark program once, briefly, as a user would start it from a shell, with a home
that is a read-only empty folder and the XDG folders named below it, and checks that the program
wrote nothing outside its own folder (which it makes below TMPDIR) and removed that folder at its
end. Writes are read from strace (every successful call that creates, writes, truncates, renames,
removes or changes a file, and every shared writable mapping of one); without strace only the home
and TMPDIR are compared afterwards. A file opened for reading and writing but never written
through is left as it was: no write (fontconfig takes a lock that way on its system cache of a font
folder it finds out of date, whose fresh cache it then writes in the program's own folder).
Usage: leaves_home_alone.py <benchmark program>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Calls that change the file system; their path arguments and, for open calls, the file opened.
WRITE_CALLS = ("open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,"
               "link,linkat,symlink,symlinkat,truncate,chmod,fchmodat,chown,fchownat,lchown,utimensat,"
               "mknod,mknodat,chdir,fchdir,setxattr,lsetxattr,removexattr,lremovexattr,"
               # Through a descriptor, whose path strace -y gives.
               "write,pwrite64,writev,pwritev,pwritev2,ftruncate,fallocate,copy_file_range,sendfile,"
               "fchmod,fchown,fsetxattr,fremovexattr,mmap")
FD_WRITES = ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate", "fchmod", "fchown",
             "fsetxattr", "fremovexattr")
# An open that creates, empties or only writes a file; one for reading and writing changes nothing
# until a write through it, seen on its own.
OPEN_WRITES = ("O_WRONLY", "O_CREAT", "O_TRUNC", "O_APPEND")
# Device and kernel files that are no one's settings or documents, and files in memory.
HARMLESS = ("/dev/", "/proc/", "/sys/", "/memfd:")

CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(?:<([^>]*)>)?")
AT_FD = re.compile(r"(?:AT_FDCWD|\d+)<([^>]*)>")
# The descriptor a call writes through: its number and the path -y gives it ("pipe:[7]" for a pipe).
FD = re.compile(r"^(\d+)(?:<([^>]*)>)?")
COPY_TO = re.compile(r"^\d+(?:<[^>]*>)?, [^,]+, (\d+)(?:<([^>]*)>)?")
MMAP = re.compile(r"^[^,]+, \d+, ([\w|]+), ([\w|]+), (-?\d+)(?:<([^>]*)>)?")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(s):
    return s.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")


def written_paths(trace_file):
    """The paths a successful call of this trace file changed, made absolute."""
    cwd = None
    out = []
    with open(trace_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CALL.match(line.strip())
            if not m or m.group(3).startswith("-"):
                continue
            call, args, fdpath = m.group(1), m.group(2), m.group(4)
            if call in FD_WRITES or call in ("mmap", "copy_file_range", "sendfile"):
                out += fd_written(call, args)
                continue
            dirs = AT_FD.findall(args)
            if "AT_FDCWD<" in args:
                cwd = AT_FD.search(args[args.index("AT_FDCWD<"):]).group(1)
            names = [unescape(s) for s in STRING.findall(args)]
            if call == "chdir":
                cwd = os.path.join(cwd or "/", names[0]) if names else cwd
                continue
            if call == "fchdir":
                cwd = dirs[0] if dirs else cwd
                continue
            if call in ("open", "openat", "openat2", "creat"):
                if call != "creat" and not any(flag in args for flag in OPEN_WRITES):
                    continue
                out.append(fdpath or names[0] if names else fdpath or "?")
                continue
            # The path arguments: each relative name beside its directory argument, or the cwd.
            if call in ("renameat", "renameat2", "linkat"):
                pairs = list(zip(dirs, names))
            elif call.endswith("at") and dirs:
                pairs = [(dirs[0], names[0])] if names else []
                if call == "symlinkat" and len(names) == 2:
                    pairs = [(dirs[0], names[1])]
            elif call == "symlink" and len(names) == 2:
                pairs = [(None, names[1])]
            elif call.endswith("xattr"):  # the file; the rest is the attribute's name and value
                pairs = [(None, names[0])] if names else []
            else:
                pairs = [(None, n) for n in names]
            for d, n in pairs:
                out.append(n if n.startswith("/") else os.path.join(d or cwd or "?", n))
    return [os.path.normpath(p) if p.startswith("/") else p for p in out]


def fd_written(call, args):
    """The file a write through a descriptor changed: none for a pipe, socket or private mapping."""
    if call == "mmap":  # only a shared writable mapping writes back
        m = MMAP.match(args)
        if not m or "PROT_WRITE" not in m.group(1) or "MAP_SHARED" not in m.group(2):
            return []
        fd = m.group(3, 4)
    else:  # the file written is the first argument, or copy_file_range's third
        m = (COPY_TO if call == "copy_file_range" else FD).match(args)
        if not m:
            return ["?"]
        fd = m.group(1, 2)
    if fd[1] is None:
        return ["descriptor " + fd[0]]
    if not fd[1].startswith("/"):  # pipe:[..], socket:[..], anon_inode:[..]
        return []
    return [fd[1][:-len(" (deleted)")] if fd[1].endswith(" (deleted)") else fd[1]]


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def strace_usable():
    """strace, where it is installed and may trace here (not in a container without ptrace)."""
    strace = shutil.which("strace")
    if strace and subprocess.run([strace, "-f", "-qq", "-o", os.devnull, "/bin/true"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode != 0:
        strace = None
    return strace


def check(exe, writes=None):
    """Runs the program once as the module says; the problems found (none: it left the user's
    files alone) and what it printed. Every path it wrote, as strace saw it, is added to writes."""
    exe = os.path.abspath(exe)
    work = os.path.realpath(tempfile.mkdtemp(prefix="kestrova-benchhome-"))
    home, tmp = os.path.join(work, "home"), os.path.join(work, "tmp")
    os.mkdir(home)
    os.mkdir(tmp)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
    env.update(HOME=home, TMPDIR=tmp, KESTROVA_HEADLESS="1", XDG_DOCUMENTS_DIR=home + "/Documents",
               XDG_DATA_HOME=home + "/.local/share", XDG_CONFIG_HOME=home + "/.config",
               XDG_CACHE_HOME=home + "/.cache")
    # Where tracing is not allowed (a container without ptrace), the home and TMPDIR checks stand alone.
    strace = strace_usable()
    trace = os.path.join(work, "trace")
    cmd = [exe, "--benchmark_min_time=0.001"]
    if strace:
        # Paths are given whole; the bytes a call writes are no one's business here.
        cmd = [strace, "-f", "-ff", "-qq", "-y", "-s", "16", "--seccomp-bpf", "-e", "trace=" + WRITE_CALLS,
               "-e", "signal=none", "-o", trace] + cmd
    os.chmod(home, 0o555)
    problems = []
    output = ""
    try:
        run = subprocess.run(cmd, cwd=home, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=280)
        output = run.stdout.decode("utf-8", "replace")
        if run.returncode != 0:
            problems.append("the program ended with status %d" % run.returncode)
        if strace:
            for name in sorted(os.listdir(work)):
                if name.startswith("trace."):
                    for p in written_paths(os.path.join(work, name)):
                        if writes is not None:
                            writes.append(p)
                        if not p.startswith("/"):
                            problems.append("written where it cannot be told: " + p)
                        elif not inside(p, tmp) and not p.startswith(HARMLESS):
                            problems.append("written outside its own folder: " + p)
        else:
            print("note: strace is missing or may not trace here (scripts/setup.sh --tests installs it); "
                  "only the home and the temporary folder are checked")
        for root, dirs, files in os.walk(home):
            problems += ["left in the read-only home: " + os.path.join(root, n) for n in dirs + files]
        problems += ["its own folder was not removed: " + os.path.join(tmp, n) for n in os.listdir(tmp)]
    finally:
        os.chmod(home, 0o755)
    seen = set()
    problems = [p for p in problems if not (p in seen or seen.add(p))]
    shutil.rmtree(work, ignore_errors=True)
    return problems, output


def main():
    exe = sys.argv[1]
    problems, output = check(exe)
    if problems:
        print(output)
        print("\n".join(problems[:50]))
        if len(problems) > 50:
            print("... and %d more" % (len(problems) - 50))
        return 1
    print("%s wrote only in its own folder" % os.path.basename(exe))
    return 0


if __name__ == "__main__":
    sys.exit(main())
