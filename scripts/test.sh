#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the busy window's tests under ThreadSanitizer. Every phase runs
# even when an earlier one fails; the summary at the end names the ones that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests || exit 1
jobs=$(nproc)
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

phase() {  # name, command...
  local name=$1; shift
  local t0=$SECONDS c0
  c0=$(cpu_seconds)
  echo "== $name"
  if "$@"; then
    echo "== $name: passed in $(( (SECONDS - t0) / 60 )) min $(( (SECONDS - t0) % 60 )) s (processor time $(( $(cpu_seconds) - c0 )) s)"
  else
    echo "== $name: FAILED after $(( (SECONDS - t0) / 60 )) min $(( (SECONDS - t0) % 60 )) s"
    failed+=("$name")
  fi
}

build_and_test() {  # folder, extra cmake arguments...
  local dir=$1; shift
  local t0=$SECONDS c0
  c0=$(cpu_seconds)
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  # The build's share of the phase, apart from its tests'.
  echo "== $dir built in $(( (SECONDS - t0) / 60 )) min $(( (SECONDS - t0) % 60 )) s (processor time $(( $(cpu_seconds) - c0 )) s)"
  # tests/resources.json lets no more than two tests that start an X server run at once. Twice as
  # many tests as processors: many of them mostly wait (on a print server, an X server, a child
  # program), and their deadlines hold on a machine kept that busy.
  local spec=$PWD/tests/resources.json
  (cd "$dir" && ctest --output-on-failure -j "$((2 * jobs))" --timeout 900 --resource-spec-file "$spec")
}

phase "tests" build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_LINE_TABLES=ON
# The tests that start no X server run ten to a process there: a sanitizer process costs more to
# start and end than most tests take (tests/support/test_batches.py). Freed memory stays with the
# sanitizer's allocator instead of going back to the system each time: the pictures the tests draw
# and drop took a tenth of their time in the kernel's page faults; finding faults is unchanged.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase "tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=ON -DKESTROVA_BENCH=OFF \
  -DKESTROVA_LINE_TABLES=ON -DKESTROVA_TEST_BATCH=10
phase "the busy window's tests under ThreadSanitizer" bash tests/tsan_busy.sh build-tsan "$jobs"

echo "== all phases in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf '== FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "== every phase passed"
