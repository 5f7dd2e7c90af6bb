#!/usr/bin/env bash
# The first map on screen beside the peer, paired: the wall clock, the world clock and Debian's
# sunclock showing the container's first day frame as its map image start in turn on one
# 1920 × 1080 Xvfb, ROUNDS times each in a rotating order, with a warm page cache and, where the
# page cache can be dropped (root), from a cold one. For every start: seconds to the map on screen,
# CPU seconds the process had used by then (user and system, all threads) and megabytes it read
# from storage. Printed: the medians, and the medians of each round's ratio to the peer's start.
# Aims: time and CPU to the first map at most the peer's (ratios ≤ 1), warm and cold, for both.
# Usage: bench/first_map.sh [build folder] [data folder | synthetic]
#   build folder: holds bin/Kestrova_Saver and bin/Kestrova8 (default: build)
#   the data folder or a made-up container: see footprint_common.sh
# ROUNDS (default 7) sets the rounds of each kind; COLD=0 leaves out the cold rounds;
# BEFORE=<build folder> of an earlier commit starts its two programs in the same rounds, on the
# same data folder, for a comparison paired round by round.
set -euo pipefail

build=${1:-build}
exe=$(cd "$(dirname "$build/bin/Kestrova_Saver")" && pwd)/Kestrova_Saver
main_exe=$(dirname "$exe")/Kestrova8
rounds=${ROUNDS:-7}
source "$(dirname "$0")/footprint_common.sh"
[[ -x "$main_exe" ]] || { echo "no $main_exe: build first" >&2; exit 1; }
programs=(wall world peer)
if [[ -n "${BEFORE:-}" ]]; then
  before_bin=$(cd "$BEFORE/bin" && pwd)
  [[ -x "$before_bin/Kestrova_Saver" && -x "$before_bin/Kestrova8" ]] || { echo "no programs in $before_bin" >&2; exit 1; }
  programs+=(wall0 world0)
fi
command -v sunclock >/dev/null || { echo "sunclock is not installed (scripts/setup.sh --tests installs it)" >&2; exit 1; }
peer_image

kinds=(warm)
if [[ "${COLD:-1}" != 0 ]]; then
  if [[ -w /proc/sys/vm/drop_caches ]]; then kinds+=(cold)
  else echo "cold rounds left out: the page cache can be dropped only by root"; fi
fi

printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
runs="$work/runs.tsv"
for kind in "${kinds[@]}"; do
  for ((r = 0; r < rounds; r++)); do
    for ((k = 0; k < ${#programs[@]}; k++)); do
      program=${programs[$(((k + r) % ${#programs[@]}))]}
      case $program in
        wall) command=("$exe" wall) ;;
        world) command=("$main_exe") ;;
        peer) command=("${peer_command[@]}") ;;
        wall0) command=("$before_bin/Kestrova_Saver" wall) ;;
        world0) command=("$before_bin/Kestrova8") ;;
      esac
      FIRST_MAP_COLD=$([[ $kind == cold ]] && echo 1 || echo 0) first_map "${command[@]}"
      printf '%s\t%d\t%s\t%s\t%s\t%s\n' "$kind" "$r" "$program" "$shown" "$cpu" "$read_mb" >>"$runs"
      stop_program
    done
  done
done
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - "$runs" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(dict)  # (kind, round) -> program -> (shown, cpu, read)
for line in open(sys.argv[1]):
    kind, r, program, shown, cpu, read = line.split()
    runs[kind, int(r)][program] = (float(shown), float(cpu), float(read))
names = {"wall": "wall clock", "world": "world clock", "peer": "sunclock", "wall0": "wall, before",
         "world0": "world, before"}
for kind in ("warm", "cold"):
    rounds = [v for (k, _), v in sorted(runs.items()) if k == kind]
    if not rounds:
        continue
    print("%s page cache, %d rounds (medians):" % (kind, len(rounds)))
    print("  %-12s %9s %9s %9s   %s" % ("", "shown s", "CPU s", "read MB", "ours / peer, paired: shown, CPU"))
    for p in [p for p in ("wall", "world", "wall0", "world0", "peer") if p in rounds[0]]:
        col = lambda i: statistics.median(r[p][i] for r in rounds)
        ratio = ""
        if p != "peer":
            ratio = "%.2f, %.2f" % tuple(statistics.median(r[p][i] / r["peer"][i] for r in rounds) for i in (0, 1))
        print("  %-12s %9.3f %9.3f %9.2f   %s" % (names[p], col(0), col(1), col(2), ratio))
    for now, was in (("wall", "wall0"), ("world", "world0")):
        if was in rounds[0]:
            print("  %s now / before, paired: shown %.2f, CPU %.2f" % ((names[now],) + tuple(
                statistics.median(r[now][i] / r[was][i] for r in rounds) for i in (0, 1))))
PY
