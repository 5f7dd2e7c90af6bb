#!/usr/bin/env bash
# Installs the Debian packages the build and the programs need; with --tests also those the
# tests, benchmarks and reference checks call.
# Idempotent and non-interactive: packages already present are skipped quickly.
set -euo pipefail
with_tests=no
[ "${1:-}" = "--tests" ] && with_tests=yes

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config mold
  # tests and benchmarks; GEOS is the geometry tests' and fuzz target's reference
  googletest libgtest-dev libgmock-dev libbenchmark-dev libgeos-dev
  # platform layer
  libsdl2-dev libx11-dev libxrandr-dev libxext-dev libxinerama-dev libfreetype-dev libfontconfig-dev
  libharfbuzz-dev libfribidi-dev
  libicu-dev libhowardhinnant-date-dev tzdata
  # storage and compression
  libsqlite3-dev sqlite3 zlib1g-dev libminizip-dev zip unzip
  # image codecs and printing
  libjpeg-dev libpng-dev libtiff-dev libgif-dev libcups2-dev
  # country polygons for the data builder (NetCDF)
  libnetcdf-dev
  # fonts the programs and tests use
  fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito fonts-open-sans fonts-cabin fonts-symbola
  # the no-display hint names Xvfb; the run script measures the screen for the map's size
  xvfb x11-xserver-utils
)

TEST_PACKAGES=(
  # display-less testing of windows, reference values for astronomy
  x11-apps x11-utils xdotool python3 python3-ephem
  # outside readers and writers that check our files: geometry, tables, images, PDF, XML
  python3-shapely python3-dbfread python3-openpyxl python3-pil gdal-bin
  # the PDF benchmark's peer (bench/peers_csv_pdf.py)
  python3-img2pdf
  # GIS fixtures and their references; geopandas ships Natural Earth and the New York boroughs
  python3-gdal python3-pyshp python3-geopandas
  imagemagick libtiff-tools libjpeg-turbo-progs file qpdf poppler-utils libxml2-utils
  emf2svg librsvg2-bin libpaper-utils
  # copies taken with their attributes, as a user's backup takes them
  rsync
  # country polygon files written from text for the data builder's reader
  netcdf-bin
  # the shaped reference for right-to-left and joined text (its serialised layout and rendering)
  pango1.0-tools
  # the image clipboard read back, desktop entries checked, the MIME database rebuilt
  xclip desktop-file-utils shared-mime-info
  # a private print server with a PDF queue for the printing tests, and its attributes read back
  cups cups-client printer-driver-cups-pdf cups-ipp-utils
  # font metrics read independently for the text outline checks
  python3-fonttools
  # the files a benchmark writes, traced to check that it leaves the user's own alone
  strace
  # a small window manager, so interface tests run with one as well as without
  openbox
  # faces for the scripts the program's own faces lack (Japanese, Chinese, Arabic, Hebrew,
  # Thai, Devanagari): the fallback text drawing is tested with them
  fonts-noto-core fonts-noto-cjk
  # the peer the footprint benchmarks pair with
  sunclock
  # a busy machine on demand, to run the tests under load as the README shows
  stress-ng
  # an ext2 image, a file system that reserves no room ahead, for the full-disk tests (mkfs.ext2)
  e2fsprogs
)
[ "$with_tests" = yes ] && PACKAGES+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# apt and dpkg allow one of them at a time: a desktop's automatic updates may hold the locks for
# minutes. apt waits for dpkg's lock itself (up to the time below); the package lists' lock and the
# download folder's it takes at once or fails, so the script waits for those as long.
apt_get=${KESTROVA_APT_GET:-apt-get}
[ -n "${KESTROVA_APT_GET:-}" ] && SUDO=""  # a stand-in apt needs no root
lock=${KESTROVA_APT_LOCK:-/var/lib/dpkg/lock-frontend}
lists_lock=${KESTROVA_APT_LISTS_LOCK:-/var/lib/apt/lists/lock}
archives_lock=${KESTROVA_APT_ARCHIVES_LOCK:-/var/cache/apt/archives/lock}
lock_wait=${KESTROVA_APT_LOCK_WAIT:-300}
# Whether a process holds a lock on the file: /proc/locks lists apt's (fcntl) and flock's alike,
# by device (major and minor, in hexadecimal) and inode, and needs no root. The inode alone is not
# enough: a file on another file system (/home, /run) may have the same number and be locked.
lock_held() {  # file
  local dev inode id
  read -r dev inode < <(stat -c '%d %i' "$1" 2>/dev/null) || return 1
  id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$inode")
  awk -v id="$id" '{ for (i = 1; i <= NF; i++) if ($i == id) found = 1 } END { exit !found }' /proc/locks 2>/dev/null
}
any_lock_held() { lock_held "$lock" || lock_held "$lists_lock" || lock_held "$archives_lock"; }
wait_text() {
  if [ "$lock_wait" -ge 120 ]; then echo "$((lock_wait / 60)) minutes"
  elif [ "$lock_wait" -eq 1 ]; then echo "1 second"
  else echo "$lock_wait seconds"; fi
}
said_waiting=no
say_waiting() {
  [ "$said_waiting" = yes ] && return 0
  said_waiting=yes
  echo "setup: another program is installing packages (perhaps the desktop's automatic updates);"
  echo "setup: waiting up to $(wait_text) for it to finish..."
}
# Waits until none of the locks is held or the deadline (in $SECONDS) has passed.
wait_for_locks() {  # deadline
  any_lock_held || return 0
  say_waiting
  while any_lock_held && [ "$SECONDS" -lt "$1" ]; do sleep 0.5; done
}
apt_output=$(mktemp "${TMPDIR:-/tmp}/kestrova-setup.XXXXXX")
trap 'rm -f "$apt_output"' EXIT
# What to do when apt failed, in plain words; ends the script.
apt_failed() {  # status, what failed
  echo "setup: $2 failed (apt-get ended with status $1)."
  if any_lock_held; then
    echo "setup: another program still holds apt's lock after $(wait_text) (perhaps the desktop's"
    echo "setup: automatic updates). Let it finish, or close the software updater,"
    echo "setup: and then run scripts/setup.sh again."
  else
    local said
    said=$(grep -E '^E: ' "$apt_output" | tail -n 1 || true)
    [ -n "$said" ] || said=$(grep -v '^[[:space:]]*$' "$apt_output" | tail -n 1 || true)
    if [ -n "$said" ]; then echo "setup: apt-get said: $said"; else echo "setup: apt-get gave no reason."; fi
    echo "setup: Mend that, and then run scripts/setup.sh again; or install them by hand:"
    echo "setup:   sudo apt-get install ${missing[*]}"
  fi
  exit "$1"
}
apt_options=(-o "DPkg::Lock::Timeout=$lock_wait")
# Runs one apt-get step; its lines that match the pattern are shown. Where another program took a
# lock between the wait and apt's start, the step is tried again while the wait allows.
apt_step() {  # what, pattern, apt-get arguments...
  local what=$1 pattern=$2 status
  shift 2
  local deadline=$((SECONDS + lock_wait))
  while :; do
    wait_for_locks "$deadline"
    set +e
    $SUDO "$apt_get" "${apt_options[@]}" "$@" 2>&1 | tee "$apt_output" | grep --line-buffered -E "$pattern"
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" -eq 0 ] && return 0
    if any_lock_held && [ "$SECONDS" -lt "$deadline" ]; then continue; fi
    apt_failed "$status" "$what"
  done
}

echo "setup: ${#missing[@]} packages to install: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
echo "setup: reading the package lists..."
apt_step "reading the package lists" '.' update -qq
# apt's own progress lines show what is being fetched and unpacked, and its wait for the lock.
apt_step "installing the packages" '^(Get:|Unpacking|Setting up|E:|Waiting for)' \
  install -y --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}"
echo "setup: done"
