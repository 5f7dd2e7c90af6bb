#!/usr/bin/env bash
# Soak of saves into a file of two names (hard links) killed at random moments, on the usual disk,
# a tmpfs and an ext2 image: the platform test program's random-kill tests with many more rounds.
# Each round must leave both names whole, old or new, once the file is opened; the tests print how
# many kills left the file torn until then. Then every writer of a file of three names (dBase
# values, rows and columns, a SQLite save, a copy, a settings file) killed by strace before each of
# its system calls that changes the file's folders, each kill followed by every opening the storage
# tests try (through each name, after a name is removed, the record's folder renamed, another
# program's write); KESTROVA_KILL_SWEEP=every kills at every call (hours). Mounting needs root
# (else those file systems skip); strace must be installed.
# Usage: bench/two_names_kills.sh [build folder] [rounds per file system]
set -euo pipefail
build=${1:-build}
rounds=${2:-500}
KESTROVA_KILL_ROUNDS=$rounds "$build/tests/test_platform" --gtest_filter='CopyIntoSeveralNames.SavesKilledAtRandom*'
KESTROVA_KILL_SWEEP=${KESTROVA_KILL_SWEEP:-full} "$build/tests/test_storage" --gtest_filter='TwoNamesKilled.*'
