#!/usr/bin/env bash
# Makes docs/world-map.png, the README's picture: the world clock's map page on a 1280 × 720 Xvfb
# of its own, with the built data folder (NASA's public-domain Blue Marble and city lights) and the
# default places, in a home of its own; reduced to 256 colours to stay small.
# Usage: scripts/screenshot.sh [build folder] [output file]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/world-map.png}
program=$(realpath -m "$build/bin/Kestrova8")
if [ ! -x "$program" ] || [ ! -f "$build/bin/1920.bin" ]; then
  echo "needs $program and its data folder: run scripts/run.sh (or build Kestrova8 and run $build/bin/kestrova_data) first" >&2
  exit 2
fi
work=$(mktemp -d)
xvfb=
prog=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
mkdir -p "$work/home/Documents"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_DOCUMENTS_DIR=$work/home/Documents "$program" >/dev/null 2>&1 &
prog=$!
# The map is there once the screen holds many colours; the labels follow at the next paint.
for _ in $(seq 120); do
  sleep 0.5
  colours=$(/usr/bin/import -silent -window root png:- 2>/dev/null | /usr/bin/identify -format '%k' - 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 4000 ] && break
done
sleep 2
mkdir -p "$(dirname "$out")"
/usr/bin/import -silent -window root png:- | /usr/bin/convert - -resize 960x -colors 256 -strip "png8:$out"
echo "$out: $(du -k "$out" | cut -f1) KB"
