#!/usr/bin/python3
"""Runs one benchmark program once, briefly, as a user would start it from a shell, with a home
that is a read-only empty folder and the XDG folders named below it, and checks that the program
wrote nothing outside its own folder (which it makes below TMPDIR) and removed that folder at its
end. Writes are read from strace (every successful call that creates, writes, truncates, renames,
removes or changes a file, and every shared mapping of one that is or is made writable); a link of
its own that leads out of its folder, a path through the kernel's links to a process's descriptors
and folders, and calls whose writes no trace shows (a ring of requests, a mount) are refused as
they are, and so is a trace the program removed; threads and processes are followed as the
kernel has them share their current folder and their mappings. Without strace only the home and
TMPDIR are compared afterwards. A file opened for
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
               "io_uring_setup,io_submit,acct,mount,move_mount,fsmount,open_tree,chroot,setns,"
               # What makes a process or thread, a program run anew in one, a folder of its own.
               "clone,clone3,fork,vfork,execve,execveat,unshare")
FD_WRITES = ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate", "fchmod", "fchown",
             "fsetxattr", "fremovexattr")
# Requests that change a file through a descriptor opened only to read it (its flags, a clone).
IOCTL_WRITES = ("FS_IOC_SETFLAGS", "FS_IOC_FSSETXATTR", "FICLONE", "FICLONERANGE", "FIDEDUPERANGE")
UNSEEN = ("io_uring_setup", "io_submit", "acct", "mount", "move_mount", "fsmount", "open_tree", "chroot", "setns")
CLONES = ("clone", "clone3", "fork", "vfork")
# An open that creates, empties or only writes a file; one for reading and writing changes nothing
# until a write through it, seen on its own.
OPEN_WRITES = ("O_WRONLY", "O_CREAT", "O_TRUNC", "O_APPEND")
# Device and kernel files that are no one's settings or documents.
HARMLESS = ("/dev/", "/proc/", "/sys/")
# But files in shared memory stay until the machine restarts: one the program made and removed again
# is its own passing business, one that was there before or is left is not.
SHARED_MEMORY = ("/dev/shm", "/dev/mqueue")

# A call that ended ("= ?" where the process ended during it) may have written all the same.
CALL = re.compile(r"^(?:(\d+\.\d+) )?(\w+)\((.*)\)\s+=\s+(0x[0-9a-f]+|-?\d+|\?)(?:<([^>]*)>)?")
# Read in the arguments as tokens() leaves them: a descriptor's path is <n>, a string "".
AT_FD = re.compile(r"(AT_FDCWD|\d+)<(\d+)>")
# A folder argument and the name beside it.
DIR_NAME = re.compile(r'(?:^|, )(AT_FDCWD|-?\d+)(?:<(\d+)>)?, ""')
# The descriptor a call writes through: its number and the path -y gives it ("pipe:[7]" for a pipe).
FD = re.compile(r"^(\d+)(?:<(\d+)>)?")
COPY_TO = re.compile(r"^\d+(?:<\d+>)?, [^,]+, (\d+)(?:<(\d+)>)?")
MMAP = re.compile(r"^[^,]+, \d+, ([\w|]+), ([\w|<]+), (-?\d+)(?:<(\d+)>)?")
RANGE = re.compile(r"^(0x[0-9a-f]+|NULL), (\d+)(?:, (\d+))?")
# A path the kernel follows through a process's descriptors, folders or root: no name of it tells
# which file it reaches.
MAGIC = re.compile(r"(^|/)proc/[^/]+/(task/[^/]+/)?(fd|cwd|root|exe|map_files)(/|$)|^/dev/(fd|stdin|stdout|stderr)(/|$)")


def unescape(s):
    # Bytes that are not UTF-8 kept as the os module keeps them in a name, so that names compare.
    return s.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode(
        "utf-8", "surrogateescape")


def tokens(args):
    """The arguments with each quoted string made "" and each path strace gave a descriptor made
    <n>, so that no name a program chose is read as strace's own words; and the strings and the
    paths, unescaped, in order."""
    bare, strings, paths = [], [], []
    i = 0
    while i < len(args):
        c = args[i]
        if c == "<" and args[i + 1:i + 2] == "<":  # a shift in a flag's value (1<<MAP_HUGE_SHIFT)
            bare.append("<<")
            i += 2
        elif c in "\"<":
            close = '"' if c == '"' else ">"
            j = i + 1
            while j < len(args) and args[j] != close:
                j += 2 if args[j] == "\\" else 1
            if c == '"':
                strings.append(unescape(args[i + 1:j]))
                bare.append('""')
            else:
                paths.append(unescape(args[i + 1:j]))
                bare.append("<%d>" % (len(paths) - 1))
            i = j + 1
        else:
            bare.append(c)
            i += 1
    return "".join(bare), strings, paths


def timeline(work):
    """Every call of every trace file in this folder, in the order they began: (when, pid, call,
    arguments, result, the path of the descriptor it returned); and the pids that have a trace."""
    calls, traced = [], set()
    for name in os.listdir(work):
        if not name.startswith("trace."):
            continue
        if not name[len("trace."):].isdigit():  # not strace's (a file the program made is its write)
            continue
        pid = int(name[len("trace."):])
        traced.add(pid)
        with open(os.path.join(work, name), encoding="latin-1") as f:
            for line in f:
                m = CALL.match(line.strip())
                if m:
                    # Bytes as they were: unescape() reads strace's escapes back to UTF-8 names.
                    fdpath = m.group(5)
                    calls.append((float(m.group(1) or 0), pid, m.group(2), m.group(3), m.group(4),
                                  unescape(fdpath) if fdpath is not None else None))
    # A new process or thread's own calls begin after the call that made it began.
    calls.sort(key=lambda c: (c[0], c[2] not in CLONES))
    return calls, traced


def written_paths(work, cwd):
    """The paths the calls traced in this folder changed, made absolute; a link made is given as
    "->" and the path it leads to; what cannot be told is given as a phrase. cwd: the program's
    folder when it started. Threads share their current folder and their mappings as the kernel
    has them share (a clone's flags), a forked child has copies of them, a program run anew none."""
    calls, traced = timeline(work)
    made = {int(c[4]) for c in calls if c[2] in CLONES and c[4].isdigit()}
    out = ["the trace of process %d is missing" % pid for pid in sorted(made - traced)]
    started = traced - made
    if len(started) != 1:
        out.append("the program's own trace is missing" if not started else
                   "traces of processes not seen started: %s" % sorted(started))
    # What each task has: its folder (shared by a clone with CLONE_FS) and its shared mappings of
    # files to read, while mapped (a list shared by a clone with CLONE_VM): [start, length, file].
    tasks = {pid: {"fs": {"cwd": cwd}, "vm": []} for pid in started}
    links = False
    for when, pid, call, args, result, fdpath in calls:
        if result.startswith("-"):
            continue
        task = tasks.setdefault(pid, {"fs": {"cwd": None}, "vm": []})
        bare, names, paths = tokens(args)
        if call in CLONES:
            if result.isdigit():
                tasks[int(result)] = {
                    "fs": task["fs"] if "CLONE_FS" in bare else dict(task["fs"]),
                    "vm": task["vm"] if "CLONE_VM" in bare or call == "vfork" else [list(r) for r in task["vm"]]}
            continue
        if call in ("execve", "execveat"):
            if result == "0":
                task["vm"] = []
            continue
        if call == "unshare":
            if "CLONE_FS" in bare:
                task["fs"] = dict(task["fs"])
            continue
        if call in UNSEEN:
            out.append("by a call whose writes no trace shows: " + call)
            continue
        if call in ("mmap", "mremap", "munmap", "mprotect", "pkey_mprotect"):
            out += mapping_written(call, bare, paths, result, task["vm"])
            continue
        if call in FD_WRITES or call in ("copy_file_range", "sendfile", "splice", "ioctl"):
            out += fd_written(call, bare, paths)
            continue
        fs = task["fs"]
        for m in AT_FD.finditer(bare):
            if m.group(1) == "AT_FDCWD":  # the kernel's own word for the folder at that moment
                fs["cwd"] = paths[int(m.group(2))]
                break
        if call == "bind":  # a socket's name in a folder is a file there; one in the abstract space is not
            if 'sun_path=""' not in bare or not names or names[0].startswith("\0"):
                continue
            names = names[:1]
        if call == "chdir":
            fs["cwd"] = os.path.join(fs["cwd"] or "/", names[0]) if names and fs["cwd"] else None
            continue
        if call == "fchdir":
            m = FD.match(bare)
            fs["cwd"] = paths[int(m.group(2))] if m and m.group(2) else None
            continue
        if call in ("open", "openat", "openat2", "creat", "open_by_handle_at"):
            if call != "creat" and not any(flag in bare for flag in OPEN_WRITES):
                continue
            if fdpath:
                out += fd_file(fdpath)
                continue
        # The path arguments: each name beside the folder argument before it, or the current folder.
        pairs = []
        for m in DIR_NAME.finditer(bare):
            folder = paths[int(m.group(2))] if m.group(2) else (fs["cwd"] if m.group(1) == "AT_FDCWD" else None)
            pairs.append((folder or "?", names[bare[:m.end()].count('""') - 1]))
        if call.endswith("at") and not pairs:
            # No name: the descriptor's own file (futimens).
            m = FD.match(bare)
            pairs = [(paths[int(m.group(2))] if m and m.group(2) else "?", "")]
        if call in ("symlink", "symlinkat"):
            pairs = pairs[-1:] if pairs else [(fs["cwd"] or "?", names[1])] if len(names) == 2 else []
        elif not pairs:
            # A name alone (in the current folder); for an attribute, the file, not its name or value.
            pairs = [(fs["cwd"] or "?", n) for n in (names[:1] if call.endswith("xattr") else names)]
        for d, n in pairs:
            raw = n if n.startswith("/") else os.path.join(d, n)
            if MAGIC.search(raw) or MAGIC.search(os.path.normpath(raw)):
                out.append("through a link of the kernel's: " + raw)
            elif links and ".." in raw.split("/"):
                # Up from a link of its own, where a name alone does not tell which folder it is.
                out.append("up a folder after a link of its own: " + raw)
            else:
                out.append(raw)
        # A link made: where it leads, as a path that a call through it would change.
        if call in ("symlink", "symlinkat") and len(names) == 2 and pairs:
            links = True
            d, n = pairs[0]
            link = n if n.startswith("/") else os.path.join(d, n)
            target = os.path.join(os.path.dirname(link), names[0])
            out.append("->" + os.path.normpath(target) if ".." not in names[0].split("/") else
                       "a link whose way goes up a folder: " + names[0])
    return [os.path.normpath(p) if p.startswith("/") else p for p in out]


def fd_written(call, bare, paths):
    """The file a write through a descriptor changed: none for a pipe or socket."""
    if call == "ioctl":
        if not any(", %s," % r in bare for r in IOCTL_WRITES):
            return []
    m = (COPY_TO if call in ("copy_file_range", "splice") else FD).match(bare)
    if not m:
        return ["?"]
    return fd_file(paths[int(m.group(2))] if m.group(2) else None, m.group(1))


def fd_file(path, fd="?"):
    if path is None:
        return ["descriptor " + fd]
    if not path.startswith("/"):  # pipe:[..], socket:[..], anon_inode:[..]
        return []
    if path.startswith("/memfd:") and path.endswith(" (deleted)"):  # memory with a name, no file
        return []
    return [path[:-len(" (deleted)")] if path.endswith(" (deleted)") else path]


def mapping_written(call, bare, paths, result, shared):
    """The file a shared writable mapping may write: one mapped so, or one mapped shared to read
    that a later call made writable while it was still mapped in the same address space."""
    if result == "?":  # ended with the process
        return []
    if call == "mmap":
        m = MMAP.match(bare)
        if not m:
            return []
        start, length = int(result, 16), int(bare.split(", ")[1])
        # A mapping put over others ends them.
        end(shared, start, length)
        if "MAP_SHARED" not in m.group(2):
            return []
        files = fd_file(paths[int(m.group(4))] if m.group(4) else None, m.group(3))
        if "PROT_WRITE" in m.group(1):
            return files
        shared += [[start, length, f] for f in files]
        return []
    m = RANGE.match(bare)
    if not m or m.group(1) == "NULL":
        return []
    start, length = int(m.group(1), 16), int(m.group(2))
    if call == "munmap":  # a mapping ends whole; a part of it unmapped leaves the rest
        end(shared, start, length)
        return []
    if call == "mremap":  # the pages move, as mapped
        moved = [r for r in shared if overlaps(r, start, length)]
        end(shared, start, length, whole=False)
        shared += [[int(result, 16), int(m.group(3) or length), r[2]] for r in moved]
        return []
    if "PROT_WRITE" not in bare:
        return []
    return [r[2] for r in shared if overlaps(r, start, length)]


def end(shared, start, length, whole=True):
    """Ends the mappings an unmapping or a mapping over them ends (whole ones; a part unmapped
    leaves the rest)."""
    for r in [r for r in shared if (covers(start, length, r) if whole else overlaps(r, start, length))]:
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
    in_memory = {os.path.join(root, n) for d in SHARED_MEMORY for root, dirs, files in os.walk(d) for n in dirs + files}
    try:
        run = subprocess.run(cmd, cwd=home, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=280)
        output = run.stdout.decode("utf-8", "replace")
        if run.returncode != 0:
            problems.append("the program ended with status %d" % run.returncode)
        if strace:
            for p in written_paths(work, home):
                if writes is not None:
                    writes.append(p)
                if p.startswith("->"):
                    if not (p[2:].startswith("/") and inside(p[2:], tmp)):
                        problems.append("a link out of its own folder, to " + p[2:])
                elif not p.startswith("/"):
                    problems.append("written where it cannot be told: " + p)
                elif any(inside(p, d) for d in SHARED_MEMORY):
                    if p in in_memory or os.path.lexists(p) or p in SHARED_MEMORY:
                        problems.append("written outside its own folder: " + p)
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
        shutil.rmtree(work, ignore_errors=True)
    seen = set()
    problems = [p for p in problems if not (p in seen or seen.add(p))]
    return problems, output


def main():
    sys.stdout.reconfigure(errors="backslashreplace")  # a name that is not UTF-8, as its bytes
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
