#!/usr/bin/env python3
"""The include check finds a name used without its header, and only that: not a name in a comment
or a literal, not one whose header comes under another name or with a header the standard says
brings it, not one the file's own header brings."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import includes_check  # noqa: E402

# (what, file name, text, the headers the check must name)
CASES = [
    ("a system constant without its header", "a.cpp",
     "#include <sys/stat.h>\nint f() { struct stat s; return ::fstatat(AT_FDCWD, \"x\", &s, 0); }\n", {"fcntl.h"}),
    ("the same with it", "a.cpp",
     "#include <fcntl.h>\n#include <sys/stat.h>\nint f() { struct stat s; return ::fstatat(AT_FDCWD, \"x\", &s, 0); }\n",
     set()),
    ("names in comments and literals", "a.cpp",
     "// std::vector<int> v; AT_FDCWD\n/* std::map */ const char* t = \"std::string uint32_t\";\n"
     "const char* r = R\"x(std::unique_ptr<int> \")x\"; char q = '\"';\n", set()),
    ("the C library's header under its C name", "a.cpp", "#include <stdint.h>\nuint32_t x; std::uint8_t y;\n", set()),
    ("std::begin comes with a container, std::next does not", "a.cpp",
     "#include <vector>\nvoid f(std::vector<int>& v) { auto b = std::begin(v); auto n = std::next(b); }\n",
     {"iterator"}),
    ("a std:: name and a call of the system's", "a.cpp",
     "#include <string>\nvoid f() { std::unique_ptr<std::string> p; ::close(3); waitpid(1, nullptr, 0); }\n",
     {"memory", "unistd.h", "sys/wait.h"}),
    ("a method or a name of ours that a function of the system's bears is no call of it", "a.cpp",
     "struct T { void close(); int send(int); };\nvoid f(T& t) { t.close(); t.send(1); }\n", set()),
    ("a source file leans on its own header", "lib/thing_part.cpp",
     "#include \"lib/thing.h\"\n#include \"lib/other.h\"\nstd::vector<int> v; std::map<int, int> m;\n",
     {"map"}),
]
HEADERS = {"lib/thing.h": "#pragma once\n#include <vector>\n", "lib/other.h": "#pragma once\n#include <map>\n"}


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as root:
        for name, text in HEADERS.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        for what, name, text, expected in CASES:
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
            got = set(includes_check.problems(path, root))
            if got != expected:
                failed += 1
                print("FAILED: %s: named %s, expected %s" % (what, sorted(got), sorted(expected)))
    if failed:
        return 1
    print("the include check passed all %d cases" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
