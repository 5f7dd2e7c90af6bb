#!/usr/bin/env bash
# Installs the Debian packages the build and the programs need; with --tests also those the
# tests, benchmarks and reference checks call, and it brings the packages the build compiles and
# links against to the archive's current versions: the tests then build against the headers and
# libraries a freshly updated machine has, and a change in them shows on the commit that meets it.
# Idempotent and non-interactive: packages already present are skipped quickly, and without
# --tests it needs neither the network nor root once they all are.
set -euo pipefail
with_tests=no
[ "${1:-}" = "--tests" ] && with_tests=yes

BUILD_TOOLS=(build-essential cmake ninja-build ccache pkg-config mold)
PACKAGES=(
  # build
  "${BUILD_TOOLS[@]}"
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

# One question to dpkg for all of them: the quick path when nothing is to be done.
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ "$with_tests" = no ]; then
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
# apt's own words for its failure: the first download it could not make (which names the reason,
# where the last line only says that some failed), else its last error line, else its last line.
apt_said() {
  local said
  said=$(grep -E '^[EW]: Failed to fetch' "$apt_output" | head -n 1 || true)
  [ -n "$said" ] || said=$(grep -E '^E: ' "$apt_output" | tail -n 1 || true)
  [ -n "$said" ] || said=$(grep -v '^[[:space:]]*$' "$apt_output" | tail -n 1 || true)
  if [ -n "$said" ]; then echo "setup: apt-get said: $said"; else echo "setup: apt-get gave no reason."; fi
}
# What to do when apt failed, in plain words; ends the script.
apt_failed() {  # status, what failed
  echo "setup: $2 failed (apt-get ended with status $1)."
  if any_lock_held; then
    echo "setup: another program still holds apt's lock after $(wait_text) (perhaps the desktop's"
    echo "setup: automatic updates). Let it finish, or close the software updater,"
    echo "setup: and then run scripts/setup.sh again."
  else
    apt_said
    echo "setup: Mend that, and then run scripts/setup.sh again; or install them by hand:"
    echo "setup:   sudo apt-get install ${missing[*]}"
  fi
  exit "$1"
}
apt_options=(-o "DPkg::Lock::Timeout=$lock_wait")
# Tries one apt-get step; its lines that match the pattern are shown. Where another program took a
# lock between the wait and apt's start, the step is tried again while the wait allows; a lock that
# stays taken ends the script. Any other failure is apt's status, its words in $apt_output.
apt_try() {  # what, pattern, apt-get arguments...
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
    if any_lock_held; then
      [ "$SECONDS" -lt "$deadline" ] && continue
      apt_failed "$status" "$what"
    fi
    return "$status"
  done
}
# One apt-get step that must succeed: any failure ends the script.
apt_step() {  # what, pattern, apt-get arguments...
  local status=0
  apt_try "$@" || status=$?
  [ "$status" -eq 0 ] || apt_failed "$status" "$1"
}

export DEBIAN_FRONTEND=noninteractive
[ ${#missing[@]} -eq 0 ] || echo "setup: ${#missing[@]} packages to install: ${missing[*]}"
echo "setup: reading the package lists..."
if [ "$with_tests" = no ]; then
  apt_step "reading the package lists" '.' update -qq
else
  # Without --error-on=any an update that could not reach the archive still ends with status 0, its
  # old lists kept: the packages would then seem current when they are not.
  refreshed=0
  apt_try "reading the package lists" '.' update -qq --error-on=any || refreshed=$?
  # What the lists could not tell, kept for the upgrade below: the installation goes on as before.
  [ "$refreshed" -eq 0 ] || refresh_said=$(apt_said)
fi
if [ ${#missing[@]} -gt 0 ]; then
  # apt's own progress lines show what is being fetched and unpacked, and its wait for the lock.
  apt_step "installing the packages" '^(Get:|Unpacking|Setting up|E:|Waiting for)' \
    install -y --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}"
fi
if [ "$with_tests" = no ]; then
  echo "setup: done"
  exit 0
fi

# The tests build against the versions a Debian 12 machine gets today: the compiler, the C and C++
# libraries' headers, every library the build links and what they depend on. A machine that cannot
# reach the archive says so and builds against the versions it has; CI sets
# KESTROVA_REQUIRE_CURRENT_PACKAGES=1, where an older header must not pass unnoticed.
not_current() {  # status, what failed, apt's words
  echo "setup: the build's packages could not be brought to the archive's current versions:"
  echo "setup: $2 failed (apt-get ended with status $1)."
  echo "$3"
  if [ -n "${KESTROVA_REQUIRE_CURRENT_PACKAGES:-}" ]; then
    echo "setup: KESTROVA_REQUIRE_CURRENT_PACKAGES is set: the build may not go on with older versions."
    echo "setup: Mend that (is this machine online?), and then run scripts/setup.sh --tests again."
    exit "$1"
  fi
  local libc
  libc=$(dpkg-query -W -f='${Version}' libc6-dev 2>/dev/null || true)
  echo "setup: Is this machine offline? The build goes on with the installed versions${libc:+ (libc6-dev $libc)},"
  echo "setup: which may be older than a freshly updated Debian 12 machine's."
  exit 0
}
[ "$refreshed" -eq 0 ] || not_current "$refreshed" "reading the package lists" "$refresh_said"
base=("${BUILD_TOOLS[@]}")
for p in "${PACKAGES[@]}"; do [[ $p == *-dev ]] && base+=("$p"); done
mapfile -t build_set < <(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${base[@]}" 2>/dev/null | grep -E '^[a-z0-9]' | sort -u)
[ ${#build_set[@]} -gt 0 ] || not_current 1 "listing what they depend on" "setup: apt-cache named none of them."
# Only these and what their new versions need: apt would otherwise take along every package built
# from the same source (a kernel's tools with its headers, a library's programs with it).
only_these=(--only-upgrade --no-remove -o APT::Get::Upgrade-By-Source-Package=false)
# What an upgrade of them would do, asked without root or a lock: nothing to do is the quick path.
status=0
"$apt_get" -s -o Debug::NoLocking=1 install "${only_these[@]}" "${build_set[@]}" > "$apt_output" 2>&1 || status=$?
[ "$status" -eq 0 ] || not_current "$status" "asking apt what to upgrade" "$(apt_said)"
mapfile -t newer < <(awk '$1 == "Inst" { print $2 }' "$apt_output")
if [ ${#newer[@]} -eq 0 ]; then
  echo "setup: the ${#build_set[@]} packages the build compiles and links against are the archive's current versions"
  echo "setup: done"
  exit 0
fi
echo "setup: the archive has newer versions of ${#newer[@]} of the packages the build compiles and links against: ${newer[*]}"
status=0
apt_try "upgrading them" '^(Get:|Unpacking|Setting up|E:|Waiting for)' \
  install -y --no-install-recommends "${only_these[@]}" -o Dpkg::Use-Pty=0 "${build_set[@]}" || status=$?
[ "$status" -eq 0 ] || not_current "$status" "upgrading them" "$(apt_said)"
echo "setup: done"
