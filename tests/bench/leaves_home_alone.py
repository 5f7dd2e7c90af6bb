#!/usr/bin/python3
"""Runs one benchmark program once, briefly, as a user would start it from a shell, with a home
that is a read-only empty folder and the XDG folders named below it, and checks that the program
wrote nothing outside its own folder (which it makes below TMPDIR) and removed that folder at its
end. Writes are read from strace (every successful call that creates, writes, truncates, renames,
removes or changes a file, and every shared mapping of one that is or is made writable); a link of
its own that leads out of its folder, a path through the kernel's links to a process's descriptors
and folders, and calls whose writes no trace shows (a ring of requests, a mount) are refused as
they are; without strace only the home and TMPDIR are compared afterwards. A file opened for
reading and writing but never written through is left as it was: no write (fontconfig takes a lock
that way on its system cache of a font folder it finds out of date, whose fresh cache it then
writes in the program's own folder).
Usage: leaves_home_alone.py <benchmark program>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Calls that change the file system; their path arguments and, for open calls, the file opened.
WRITE_CALLS = ("open,openat,openat2,creat,open_by_handle_at,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
               "rmdir,link,linkat,symlink,symlinkat,truncate,chmod,fchmodat,chown,fchownat,lchown,utimensat,utime,"
               "utimes,futimesat,mknod,mknodat,bind,chdir,fchdir,setxattr,lsetxattr,removexattr,lremovexattr,"
               # Through a descriptor, whose path strace -y gives.
               "write,pwrite64,writev,pwritev,pwritev2,ftruncate,fallocate,copy_file_range,sendfile,splice,ioctl,"
               "fchmod,fchown,fsetxattr,fremovexattr,"
               # A shared mapping of a file, and what may make it writable later.
               "mmap,mremap,munmap,mprotect,pkey_mprotect,"
               # Writes no trace shows (a ring's requests; another file system mounted over a folder).
               "io_uring_setup,mount,move_mount,fsmount,open_tree")
FD_WRITES = ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate", "fchmod", "fchown",
             "fsetxattr", "fremovexattr")
# Requests that change a file through a descriptor opened only to read it (its flags, a clone).
IOCTL_WRITES = ("FS_IOC_SETFLAGS", "FS_IOC_FSSETXATTR", "FICLONE", "FICLONERANGE", "FIDEDUPERANGE")
UNSEEN = ("io_uring_setup", "mount", "move_mount", "fsmount", "open_tree")
# An open that creates, empties or only writes a file; one for reading and writing changes nothing
# until a write through it, seen on its own.
OPEN_WRITES = ("O_WRONLY", "O_CREAT", "O_TRUNC", "O_APPEND")
# Device and kernel files that are no one's settings or documents, and files in memory.
HARMLESS = ("/dev/", "/proc/", "/sys/", "/memfd:")

CALL = re.compile(r"^(?:(\d+\.\d+) )?(\w+)\((.*)\)\s+=\s+(0x[0-9a-f]+|-?\d+)(?:<([^>]*)>)?")
AT_FD = re.compile(r"(?:AT_FDCWD|\d+)<([^>]*)>")
# The descriptor a call writes through: its number and the path -y gives it ("pipe:[7]" for a pipe).
FD = re.compile(r"^(\d+)(?:<([^>]*)>)?")
COPY_TO = re.compile(r"^\d+(?:<[^>]*>)?, [^,]+, (\d+)(?:<([^>]*)>)?")
MMAP = re.compile(r"^[^,]+, \d+, ([\w|]+), ([\w|]+), (-?\d+)(?:<([^>]*)>)?")
RANGE = re.compile(r"^(0x[0-9a-f]+|NULL), (\d+)(?:, (\d+))?")
SUN_PATH = re.compile(r'sun_path="((?:[^"\\]|\\.)*)"')
# A path the kernel follows through a process's descriptors, folders or root: no name of it tells
# which file it reaches.
MAGIC = re.compile(r"(^|/)proc/[^/]+/(task/[^/]+/)?(fd|cwd|root|map_files)(/|$)|^/dev/(fd|stdin|stdout|stderr)(/|$)")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(s):
    return s.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")


def written_paths(trace_file, seen=None):
    """The paths a successful call of this trace file changed, made absolute; a link made is given
    as "->" and the path it leads to; what cannot be told is given as a phrase."""
    cwd = None
    out = []
    # The shared mappings of files to read, while mapped: [start, length, file, trace, since, until].
    shared = []
    seen = {} if seen is None else seen
    seen["trace"] = trace_file
    with open(trace_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CALL.match(line.strip())
            if not m or m.group(4).startswith("-"):
                continue
            when, call, args, result, fdpath = float(m.group(1) or 0), m.group(2), m.group(3), m.group(4), m.group(5)
            if call in UNSEEN:
                out.append("by a call whose writes no trace shows: " + call)
                continue
            if call in ("mmap", "mremap", "munmap", "mprotect", "pkey_mprotect"):
                out += mapping_written(call, args, result, shared, seen, when)
                continue
            if call in FD_WRITES or call in ("copy_file_range", "sendfile", "splice", "ioctl"):
                out += fd_written(call, args)
                continue
            dirs = AT_FD.findall(args)
            if "AT_FDCWD<" in args:
                cwd = AT_FD.search(args[args.index("AT_FDCWD<"):]).group(1)
            names = [unescape(s) for s in STRING.findall(args)]
            if call == "bind":  # a socket's name in a folder is a file there; one in the abstract space is not
                m = SUN_PATH.search(args)
                if not m:
                    continue
                names = [unescape(m.group(1))]
            if call == "chdir":
                cwd = os.path.join(cwd or "/", names[0]) if names else cwd
                continue
            if call == "fchdir":
                cwd = dirs[0] if dirs else cwd
                continue
            if call in ("open", "openat", "openat2", "creat", "open_by_handle_at"):
                if call != "creat" and not any(flag in args for flag in OPEN_WRITES):
                    continue
                if fdpath:
                    out.append(fdpath)
                    continue
            # The path arguments: each relative name beside its directory argument, or the cwd.
            if call in ("renameat", "renameat2", "linkat"):
                pairs = list(zip(dirs, names))
            elif call.endswith("at") and dirs:
                # No name: the descriptor's own file (futimens).
                pairs = [(dirs[0], names[0] if names else "")]
                if call == "symlinkat" and len(names) == 2:
                    pairs = [(dirs[0], names[1])]
            elif call == "symlink" and len(names) == 2:
                pairs = [(None, names[1])]
            elif call.endswith("xattr"):  # the file; the rest is the attribute's name and value
                pairs = [(None, names[0])] if names else []
            else:
                pairs = [(None, n) for n in names]
            for d, n in pairs:
                raw = n if n.startswith("/") else os.path.join(d or cwd or "?", n)
                out.append(raw if not MAGIC.search(raw) else "through a link of the kernel's: " + raw)
            # A link made: where it leads, as a path that a call through it would change.
            if call in ("symlink", "symlinkat") and len(names) == 2 and pairs:
                d, n = pairs[0]
                link = n if n.startswith("/") else os.path.join(d or cwd or "?", n)
                target = os.path.join(os.path.dirname(link), names[0])
                out.append("->" + os.path.normpath(target) if ".." not in names[0].split("/") else
                           "a link whose way goes up a folder: " + names[0])
    return [os.path.normpath(p) if p.startswith("/") else p for p in out]


def fd_written(call, args):
    """The file a write through a descriptor changed: none for a pipe or socket."""
    if call == "ioctl":
        if not any(", %s," % r in args for r in IOCTL_WRITES):
            return []
    m = (COPY_TO if call in ("copy_file_range", "splice") else FD).match(args)
    if not m:
        return ["?"]
    return fd_file(*m.group(1, 2))


def fd_file(fd, path):
    if path is None:
        return ["descriptor " + fd]
    if not path.startswith("/"):  # pipe:[..], socket:[..], anon_inode:[..]
        return []
    return [path[:-len(" (deleted)")] if path.endswith(" (deleted)") else path]


def mapping_written(call, args, result, shared, seen, when):
    """The file a shared writable mapping may write: one mapped so, or one mapped shared to read
    that a later call of this trace made writable while it was still mapped. What a trace of
    another thread or process may have done to it is left in seen (mapped_across)."""
    if call == "mmap":
        m = MMAP.match(args)
        if not m:
            return []
        start, length = int(result, 16), int(args.split(", ")[1])
        # A mapping put over others ends them.
        end(shared, start, length, when)
        if "MAP_SHARED" not in m.group(2):
            return []
        files = fd_file(*m.group(3, 4))
        if "PROT_WRITE" in m.group(1):
            return files
        for f in files:
            shared.append([start, length, f, seen.get("trace"), when, float("inf")])
            seen.setdefault("mapped", []).append(shared[-1])
        return []
    m = RANGE.match(args)
    if not m or m.group(1) == "NULL":
        return []
    start, length = int(m.group(1), 16), int(m.group(2))
    if call == "munmap":  # a mapping ends whole; a part of it unmapped leaves the rest
        end(shared, start, length, when)
        return []
    if call == "mremap":  # the pages move, as mapped
        moved = [r for r in shared if overlaps(r, start, length)]
        end(shared, start, length, when, whole=False)
        for r in moved:
            shared.append([int(result, 16), int(m.group(3) or length), r[2], seen.get("trace"), when, float("inf")])
            seen.setdefault("mapped", []).append(shared[-1])
        return []
    if "PROT_WRITE" not in args:
        return []
    seen.setdefault("made_writable", []).append((start, length, seen.get("trace"), when))
    return [r[2] for r in shared if overlaps(r, start, length)]


def mapped_across(seen):
    """The files mapped shared to read in one trace and made writable, while still mapped, in
    another (a thread's, a forked child's)."""
    return [r[2] for start, length, trace, when in seen.get("made_writable", []) for r in seen.get("mapped", [])
            if r[3] != trace and overlaps(r, start, length) and r[4] <= when < r[5]]


def end(shared, start, length, when, whole=True):
    """Ends the mappings an unmapping or a mapping over them ends (whole ones; a part unmapped
    leaves the rest), from `when` on."""
    for r in [r for r in shared if (covers(start, length, r) if whole else overlaps(r, start, length))]:
        r[5] = when
        shared.remove(r)


def overlaps(r, start, length):
    return r[0] < start + max(length, 1) and start < r[0] + max(r[1], 1)


def covers(start, length, r):
    return start <= r[0] and r[0] + r[1] <= start + length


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
        cmd = [strace, "-f", "-ff", "-qq", "-y", "-ttt", "-s", "16", "--seccomp-bpf", "-e", "trace=" + WRITE_CALLS,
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
            seen = {}
            written = [p for name in sorted(os.listdir(work)) if name.startswith("trace.")
                       for p in written_paths(os.path.join(work, name), seen)]
            # A shared mapping made writable by another thread or process than the one that made it.
            for p in written + mapped_across(seen):
                if writes is not None:
                    writes.append(p)
                if p.startswith("->"):
                    if not (p[2:].startswith("/") and inside(p[2:], tmp)):
                        problems.append("a link out of its own folder, to " + p[2:])
                elif not p.startswith("/"):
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
