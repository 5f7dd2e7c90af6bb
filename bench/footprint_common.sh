# Shared by the footprint scripts (sourced, not run): a 1920 × 1080 Xvfb of our own with a black
# root, a home of our own whose locations file names the data folder, and first_map, which waits
# until the screen is plain again, starts a program and samples rows at a quarter, half and three
# quarters of the screen through Xlib until one holds at least 64 colours (black bars, captions and
# tabs have few); it sets `pid`, `shown` (seconds from start to that sample, or "never"), `cpu`
# (CPU seconds, user and system, of all the program's threads by then) and `read_mb` (megabytes
# it had read from storage, not from the page cache). With FIRST_MAP_COLD=1 it drops the page
# cache just before the start (root only).
# Needs: exe (the program), $1 and $2 of the calling script: [build folder] [data folder | synthetic]
#   data folder: a built data folder with 1920.bin (default: the build's bin/ folder)
#   synthetic:   a made-up 1920.bin of the real size with many colours, and nothing else, for a
#                machine without the data folder's downloads
[[ -x "$exe" ]] || { echo "no $exe: build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
pid=""
cleanup() {
  # The program ends before its display goes.
  if [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; then
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ "${2:-}" == synthetic ]]; then
  data="$work/data/"
  mkdir -p "$data"
  # Fifteen 1920 × 960 frames (twelve days, the night, two index images), every row cut from one
  # long run of bytes at an offset of its own.
  /usr/bin/python3 - "${data}1920.bin" <<'EOF'
import struct, sys
w, h, n = 1920, 960, 15
row = (w * 3 + 3) & ~3
run = bytes((i * 7 + (i // 251) * 13) % 256 for i in range(row + 4096))
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<6i", w, h, 24, row, row * h, n))
    for k in range(n):
        f.write(b"".join(run[(y * 37 + k * 101) % 4096:][:row] for y in range(h)))
EOF
else
  data=$(cd "${2:-${1:-build}/bin}" && pwd)/
fi
[[ -f "${data}1920.bin" ]] || { echo "no ${data}1920.bin: build the data folder first, or pass synthetic" >&2; exit 1; }

Xvfb -displayfd 1 -screen 0 1920x1080x24 -br -nolisten tcp -noreset >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

export HOME="$work/home"
unset XDG_DOCUMENTS_DIR XDG_CONFIG_HOME XDG_DATA_HOME KESTROVA_HEADLESS
# The program's lock against a second copy goes to a runtime folder of our own.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
cfg="$HOME/Documents/Ombrant/Kestrova/version 8"
mkdir -p "$cfg"
# One place: a file with settings and no place is taken for a damaged one.
printf '[settings]\r\nbase directory=%s\r\n\r\n[location 1]\r\nname=London\r\nlat=51.5\r\nlong=-0.12\r\n\r\n' "$data" >"$cfg/locations.ini"

cat >"$work/firstmap.py" <<'EOF'
import ctypes, ctypes.util, os, subprocess, sys, time
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
W, H, ZPIXMAP, ALLPLANES = 1920, 1080, 2, 0xFFFFFFFF

def mapShown():
    for y in (H // 4, H // 2, 3 * H // 4):
        im = x.XGetImage(d, root, 0, y, W, 1, ALLPLANES, ZPIXMAP)
        if not im:
            continue
        colours = {x.XGetPixel(im, i, 0) for i in range(0, W, 7)}
        x.XDestroyImage(im)
        if len(colours) >= 64:
            return True
    return False

# The map of a program that has just ended may still be on the screen.
settle = time.monotonic()
while mapShown() and time.monotonic() - settle < 5:
    time.sleep(0.01)

def used(pid):
    # CPU seconds of the whole process (its threads included), and what it read from storage.
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    # The same to the nanosecond from the threads still there; the ticks above also hold those
    # that have ended, counted to a hundredth of a second.
    exact = 0
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, t)) as f:
                exact += int(f.read().split()[0]) / 1e9
        except OSError:
            pass
    cpu = max(cpu, exact)
    read = 0
    try:
        with open("/proc/%d/io" % pid) as f:
            read = next(int(l.split()[1]) for l in f if l.startswith("read_bytes:"))
    except (OSError, StopIteration):
        pass
    return cpu, read / 1e6

if os.environ.get("FIRST_MAP_COLD") == "1":
    # From a cold page cache: what is not mapped by a running process is read again from storage.
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")
start = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
while time.monotonic() - start < 10:
    if mapShown():
        shown = time.monotonic() - start
        cpu, read = used(p.pid)
        print(p.pid, "%.3f %.3f %.2f" % (shown, cpu, read))
        sys.exit(0)
    time.sleep(0.002)
print(p.pid, "never - -")
EOF
first_map() {
  read -r pid shown cpu read_mb < <(/usr/bin/python3 "$work/firstmap.py" "$@")
  [[ "$shown" != never ]] || { echo "the map never showed" >&2; exit 1; }
}

# Resident memory of the program now: the whole, its own and that of mapped files.
print_resident() {
  local rss anon file
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  anon=$(awk '/RssAnon/ {print $2}' "/proc/$pid/status")
  file=$(awk '/RssFile/ {print $2}' "/proc/$pid/status")
  printf 'resident memory: %.1f MB (%s): %.1f MB own, %.1f MB of files\n' \
    "$(echo "$rss / 1024" | bc -l)" "$1" "$(echo "$anon / 1024" | bc -l)" "$(echo "$file / 1024" | bc -l)"
}

# Where the resident memory lies (/proc/PID/smaps): every mapping's resident size by kind, so the
# lines add up to the whole: the program's own buffers (anonymous mappings, the frame-sized ones
# named by size), the heap, the map container's frames, shared memory (window bands), the
# program file, ICU, the other shared libraries, fonts with fontconfig's caches, and the rest
# (stack, locale files). The large own buffers are named by their sizes where they match the
# window's 24-bit back buffer, a map-sized 24-bit image (the day image, or the map's own while a
# page keeps it) and the one-byte sun-elevation map (neighbouring ones show as one mapping).
# Then the largest single files.
print_smaps() {
  /usr/bin/python3 - "/proc/$pid/smaps" "${data}1920.bin" <<'PY'
import collections, itertools, os, re, struct, sys
with open(sys.argv[2], "rb") as f:
    mw, mh, _, mrow = struct.unpack("<4i", f.read(16))
pages = lambda b: (b + 4095) // 4096 * 4
known = [("back buffer", pages(((1920 * 3 + 3) & ~3) * 1080)), ("map-sized image", pages(mrow * mh)),
         ("elevation map", pages(mw * mh))]

def named(kb):
    # The fewest known buffers that add up to the mapping, within a few pages.
    for n in (1, 2, 3):
        for combo in itertools.combinations_with_replacement(known, n):
            if abs(sum(k for _, k in combo) - kb) <= 16 * n:
                return "%.1f (%s)" % (kb / 1024, " + ".join(name for name, _ in combo))
    return "%.1f" % (kb / 1024)
rss = collections.Counter()   # by mapping name
anon = []                     # resident KB of each anonymous mapping
name = None
for line in open(sys.argv[1]):
    head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
    if head:
        path = head.group(1).strip()
        name = ("[shm]" if path.startswith("/SYSV") or "(deleted)" in path else path) or "[anon]"
    elif line.startswith("Rss:"):
        kb = int(line.split()[1])
        rss[name] += kb
        if name == "[anon]" and kb:
            anon.append(kb)

def kind(path):
    base = os.path.basename(path)
    if path == "[anon]": return "own buffers"
    if path == "[heap]": return "heap"
    if path == "[shm]": return "shared memory (window bands)"
    if base.endswith(".bin"): return "map container frames"
    if path == os.readlink(sys.argv[1].replace("smaps", "exe")): return "the program"
    if "libicu" in base: return "ICU"
    if ".so" in base: return "other shared libraries"
    if re.search(r"\.(ttf|otf|ttc|pfb)$|fontconfig", path, re.I): return "fonts and font caches"
    return "stack, locale files, the rest"

by_kind = collections.Counter()
files = collections.Counter()
for path, kb in rss.items():
    k = kind(path)
    by_kind[k] += kb
    files[k] += 1
big = sorted((kb for kb in anon if kb >= 1024), reverse=True)
order = ["own buffers", "heap", "map container frames", "shared memory (window bands)", "the program", "ICU",
         "other shared libraries", "fonts and font caches", "stack, locale files, the rest"]
print("  where it lies:")
for k in order:
    if not by_kind[k]: continue
    note = ""
    if k == "own buffers":
        note = ": %d of 1 MB or more (%s MB), %.1f MB in smaller ones" % (
            len(big), ", ".join(named(kb) for kb in big), (by_kind[k] - sum(big)) / 1024)
    elif k in ("ICU", "other shared libraries", "fonts and font caches"):
        note = " (%d files)" % files[k]
    print("  %7.1f MB  %s%s" % (by_kind[k] / 1024, k, note))
print("  the largest files:")
named = [(kb, p) for p, kb in rss.items() if not p.startswith("[")]
for kb, path in sorted(named, reverse=True)[:8]:
    print("  %7.1f MB  %s" % (kb / 1024, path))
PY
}

# Ends the program started last and waits for it to go.
stop_program() {
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$pid" 2>/dev/null || true
  pid=""
}

# The peer's map image, $work/day.png: the container's first day frame (made once).
peer_command=(sunclock -map -mapimage "$work/day.png" -mapgeom 1920x960+0+60 -placement fixed)
peer_image() {
  [[ -f "$work/day.png" ]] && return
  /usr/bin/python3 - "${data}1920.bin" "$work/day.png" <<'PY'
import struct, sys
from PIL import Image
f = open(sys.argv[1], "rb")
w, h, depth, row, size, n = struct.unpack("<6i", f.read(24))
raw = f.read(size)
Image.frombuffer("RGB", (w, h), raw, "raw", "BGR", row, -1).save(sys.argv[2])
PY
}

# The peer, when installed: Debian's sunclock showing an image map (the container's first day
# frame as a PNG) in a map window of the same size, timed and measured the same way after our
# program has gone. $1: our first map in seconds, $2: our resident kilobytes.
peer_footprint() {
  if ! command -v sunclock >/dev/null; then
    echo "peer: sunclock is not installed (scripts/setup.sh --tests installs it)"
    return
  fi
  local ours_shown=$1 ours_kb=$2
  stop_program
  peer_image
  first_map "${peer_command[@]}"
  sleep 3
  local peer_kb
  peer_kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  printf 'peer (sunclock, image map): first map %s s, resident %.1f MB\n' "$shown" "$(echo "$peer_kb / 1024" | bc -l)"
  printf 'ours / peer: first map %.2f, resident memory %.2f\n' "$(echo "$ours_shown / $shown" | bc -l)" \
    "$(echo "$ours_kb / $peer_kb" | bc -l)"
}
