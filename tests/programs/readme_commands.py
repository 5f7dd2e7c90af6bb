#!/usr/bin/env python3
"""Checks the commands the READMEs show: every script, file, program and build target a fenced
command names must exist in the source tree, so that each works as written from a fresh clone.
Programs under build folders are checked by the target that makes them; words that only stand for
the reader's own (DIR, corpus/…, a home folder) are not paths of ours and are left alone."""
import os
import re
import shlex
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOCS = ["README.md", "tests/README.md", "bench/README.md", "tests/fuzz/README.md", "docs/details.md"]
# First folders of the tree that a command may name; anything else (corpus/, seeds/, ~/…) is the
# reader's own or made by the command before it.
TREE = {"scripts", "tests", "bench", "docs", "data", "platform", "core", "imaging", "storage", "astro",
        "saver", "geometry", "drawing", "ui", "clock", ".ci"}
BUILD = re.compile(r"^build(-[a-z]+)?/")


def fenced_commands(text):
    """(line number, command) of each command line in the file's fenced blocks."""
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            inside = not inside
            continue
        stripped = line.strip()
        if inside and stripped and not stripped.startswith("#"):
            yield number, stripped


def words(command):
    try:
        lexer = shlex.shlex(command, posix=True, punctuation_chars="();&|")
        lexer.whitespace_split = True
        return list(lexer)
    except ValueError:
        return command.split()


def targets():
    """Every target the CMake files make, the loops' targets spelt out from the files they loop over."""
    names = set()
    for folder, _, files in os.walk(ROOT):
        if BUILD.match(os.path.relpath(folder, ROOT) + "/") or "/." in folder:
            continue
        if "CMakeLists.txt" in files:
            text = open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read()
            names.update(re.findall(r"add_(?:executable|library|custom_target)\(\s*([A-Za-z0-9_]+)[\s)]", text))
    names.update("bench_" + f[:-4] for f in os.listdir(os.path.join(ROOT, "bench")) if f.endswith(".cpp"))
    names.update("fuzz_" + f[:-9] for f in os.listdir(os.path.join(ROOT, "tests", "fuzz")) if f.endswith("_fuzz.cpp"))
    names.update("test_" + d for d in os.listdir(os.path.join(ROOT, "tests"))
                 if os.path.isdir(os.path.join(ROOT, "tests", d)))
    return names


def problems_of(command, known):
    found = []
    tokens = words(command)
    after_target = False
    for token in tokens:
        if token in ("(", ")", "&&", "||", ";", "&", "|"):
            after_target = False
            continue
        if token == "--target" and "cmake" in tokens:
            after_target = True
            continue
        if after_target:
            if token.startswith("-"):
                after_target = False
            elif token not in known:
                found.append(f"no build target {token}")
            continue
        value = token.split("=", 1)[1] if re.match(r"^[A-Z_]+=", token) else token
        path = value[3:] if value.startswith("../") else value
        if BUILD.match(path):
            program = os.path.basename(path.rstrip("/"))
            if "/bin/" in path or "/bench/" in path or "/tests/" in path:
                if program not in known:
                    found.append(f"{path}: no build target makes {program}")
            continue
        first = path.split("/", 1)[0]
        if "/" in path and first in TREE and not os.path.exists(os.path.join(ROOT, path)):
            found.append(f"{path}: no such file in the tree")
    return found


def main():
    known = targets()
    failures = []
    for doc in DOCS:
        full = os.path.join(ROOT, doc)
        if not os.path.exists(full):
            failures.append(f"{doc}: missing")
            continue
        for number, command in fenced_commands(open(full, encoding="utf-8").read()):
            for problem in problems_of(command, known):
                failures.append(f"{doc}:{number}: {problem}  ({command})")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"the fenced commands of {len(DOCS)} files name only what exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
