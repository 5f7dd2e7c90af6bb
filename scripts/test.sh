#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the busy window's tests under ThreadSanitizer. Every phase runs
# even when an earlier one fails; the summary at the end names the ones that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests || exit 1
jobs=$(nproc)
# Two compilers over the processors, as ninja itself would run: a compiler waiting on the disk
# leaves no processor idle, and beside other busy work the build keeps a fair share of the time.
build_jobs=$((jobs + 2))
failed=()
start=$SECONDS

# The processor time this script's finished children used (user and system), in seconds: beside
# the wall time it tells what a phase costs on a machine that others keep busy.
tick=$(getconf CLK_TCK)
cpu_seconds() {
  local f
  read -r -a f < /proc/$$/stat
  echo $(( (f[15] + f[16]) / tick ))
}

took() {  # seconds: as minutes and seconds
  echo "$(( $1 / 60 )) min $(( $1 % 60 )) s"
}

phase() {  # name, command...
  local name=$1; shift
  local t0=$SECONDS c0
  c0=$(cpu_seconds)
  echo "== $name"
  ahead_cpu=0
  if "$@"; then
    echo "== $name: passed in $(took $((SECONDS - t0))) (processor time $(( $(cpu_seconds) - c0 + ahead_cpu )) s)"
  else
    echo "== $name: FAILED after $(took $((SECONDS - t0)))"
    failed+=("$name")
  fi
}

configure_and_build() {  # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$build_jobs"
}

build_here() {  # folder, command...: a build in the foreground, and its share of the phase
  local dir=$1 t0=$SECONDS c0
  shift
  c0=$(cpu_seconds)
  "$@" || return 1
  echo "== $dir built in $(took $((SECONDS - t0))) (processor time $(( $(cpu_seconds) - c0 )) s)"
}

# The next phase's build begins beside this phase's tests, at a low priority: it takes mostly the
# processor time the tests leave idle (as their slowest tests end one by one, or while they wait on
# an X server or a child program), and their deadlines stay as they were. It is not this script's
# child: its processor time is counted in the phase that waits for it, not in the one it happens to
# end in; and when this script ends early, it stops the whole build.
ahead_pid=
ahead_t0=0
ahead_cpu=0  # the processor time of a build begun ahead, added to the phase that waits for it
stop_ahead() {
  if [ -n "$ahead_pid" ]; then kill -- "-$ahead_pid" 2>/dev/null; ahead_pid=; fi
}
trap stop_ahead EXIT
trap 'stop_ahead; exit 130' INT TERM
begin_ahead() {  # folder, function...
  local dir=$1; shift
  ahead_t0=$SECONDS
  mkdir -p "$dir"
  rm -f "$dir/ahead.status"
  # Its last act writes its status and its processor time in clock ticks (what cpu_seconds reads).
  # A process group of its own, to stop it whole, but not a session of its own: the scheduler may
  # give each session an equal share, whatever the priority of the processes in it.
  ahead_pid=$(set -m; bash -c 'renice -n 10 -p $$ >/dev/null; "$@"; r=$?; read -r -a f < /proc/$$/stat
                echo "$r $(( f[15] + f[16] ))" > "$0/ahead.status.new" && mv "$0/ahead.status.new" "$0/ahead.status"' \
                "$dir" "$@" >"$dir/ahead.log" 2>&1 < /dev/null & echo $!)
}
running() {  # pid: a process that has not ended (an ended one the system has not yet cleared is a Z)
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) && [[ $stat != *") Z "* ]]
}
descendants() {  # pid: its children, theirs and so on
  ps -e -o pid= -o ppid= | awk -v root="$1" '{ up[$1] = $2 }
    END { for (p in up) { for (q = up[p]; q > 1 && q != root && (q in up); q = up[q]); if (q == root) print p } }'
}
await_ahead() {  # folder, function
  local dir=$1 status=1 ticks
  shift
  if [ -z "$ahead_pid" ]; then  # never begun: an earlier phase failed
    build_here "$dir" "$@"
    return
  fi
  # The tests it gave way to have ended and this phase now waits on it alone: left at the low
  # priority beside other work it would get next to no processor time (a tenth of one busy
  # process's share). Back to this script's own, where the system lets a priority rise again:
  # every process of it, as ninja runs each compiler in a process group of its own.
  local f
  read -r -a f < /proc/$$/stat
  if [ ! -e "$dir/ahead.status" ] && running "$ahead_pid"; then
    if renice -n "${f[18]}" -p "$ahead_pid" >/dev/null 2>&1; then
      # Some may end meanwhile: what is left is raised all the same.
      renice -n "${f[18]}" -p $(descendants "$ahead_pid") >/dev/null 2>&1
    elif running "$ahead_pid"; then
      # Raising a priority needs the right to: the build goes on in the foreground instead, at
      # this script's, from where it stopped.
      echo "== $dir: built on in the foreground (its priority may not be raised here)"
      local pid=$ahead_pid
      stop_ahead
      while kill -0 -- "-$pid" 2>/dev/null; do sleep 1; done
      build_here "$dir" "$@"
      return
    fi
  fi
  while [ ! -e "$dir/ahead.status" ] && running "$ahead_pid"; do sleep 1; done
  ahead_pid=
  cat "$dir/ahead.log"
  if read -r status ticks 2>/dev/null < "$dir/ahead.status"; then
    ahead_cpu=$(( ticks / tick ))
  fi
  if [ "$status" != 0 ]; then
    echo "== $dir: FAILED to build"
    return 1
  fi
  echo "== $dir built in $(took $((SECONDS - ahead_t0))) from its start beside the phase before (processor time $ahead_cpu s)"
}

run_tests() {  # folder
  # tests/resources.json lets no more than two tests that start an X server run at once. Twice as
  # many tests as processors: many of them mostly wait (on a print server, an X server, a child
  # program), and their deadlines hold on a machine kept that busy.
  local spec=$PWD/tests/resources.json
  (cd "$1" && ctest --output-on-failure -j "$((2 * jobs))" --timeout 900 --resource-spec-file "$spec")
}

# The tests that start no X server run ten to a process under the sanitizers: a sanitizer process
# costs more to start and end than most tests take (tests/support/test_batches.py). Freed memory
# stays with the sanitizer's allocator instead of going back to the system each time: the pictures
# the tests draw and drop took a tenth of their time in the kernel's page faults; finding faults is
# unchanged. The build runs its test programs too (to list their tests), with the same options.
asan_options=detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1
ubsan_options=print_stacktrace=1:halt_on_error=1
build_asan() {
  ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DKESTROVA_SANITIZE=ON -DKESTROVA_BENCH=OFF -DKESTROVA_LINE_TABLES=ON -DKESTROVA_TEST_BATCH=10
}
build_tsan() { bash tests/tsan_busy.sh build-tsan "$build_jobs" build; }
# What a build begun ahead calls, in a shell of its own.
export -f configure_and_build build_asan build_tsan
export jobs build_jobs asan_options ubsan_options

normal_phase() {
  build_here build configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_LINE_TABLES=ON || return 1
  begin_ahead build-asan build_asan
  run_tests build
}

asan_phase() {
  await_ahead build-asan build_asan || return 1
  begin_ahead build-tsan build_tsan
  ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options run_tests build-asan
}

tsan_phase() {
  await_ahead build-tsan build_tsan || return 1
  bash tests/tsan_busy.sh build-tsan "$jobs"
}

phase "tests" normal_phase
phase "tests under AddressSanitizer and UndefinedBehaviorSanitizer" asan_phase
phase "the busy window's tests under ThreadSanitizer" tsan_phase

echo "== all phases in $(took $((SECONDS - start)))"
if [ ${#failed[@]} -gt 0 ]; then
  printf '== FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "== every phase passed"
