#!/usr/bin/env python3
"""The test files of a folder are linked into one program, so a name that the
test headers give two meanings is kept once by the linker, silently, for every
file that uses either: an inline function of one name and parameters defined
in two headers, or a type defined in two headers. Likewise GoogleTest fails every case of a suite
named in two files with two fixtures.

    test_names_test.py TESTS_DIR   checks the tree; exits 1 naming each clash
    test_names_test.py --self      checks that the check finds planted clashes
"""
import collections
import os
import re
import sys
import tempfile

INLINE = re.compile(r"^(?:template\s*<[^>]*>\s*)?inline\s+[\w:<>,\s*&]+?\b(\w+)\s*\(([^)]*)\)", re.M)
TYPE = re.compile(r"^(?:struct|class|union|enum class|enum)\s+(\w+)\b[^;(]*\{", re.M)
SUITE = re.compile(r"^\s*TEST_F\(\s*(\w+)\s*,", re.M)


def sources(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, root), f.read()


def clashes(root):
    inline = collections.defaultdict(set)
    types = collections.defaultdict(set)
    suites = collections.defaultdict(set)
    for path, text in sources(root):
        # A test file's own code is in its namespace: what can clash is what
        # the headers define.
        if path.endswith(".h"):
            for m in INLINE.finditer(text):
                inline[(m.group(1), re.sub(r"\s+", " ", m.group(2)).strip())].add(path)
            for m in TYPE.finditer(text):
                types[m.group(1)].add(path)
        # The fixture a file's TEST_F names: its suite's name must be its own.
        for m in SUITE.finditer(text):
            suites[m.group(1)].add(path)
    found = []
    for (name, parameters), paths in sorted(inline.items()):
        if len(paths) > 1:
            found.append(f"inline {name}({parameters}) is defined in {', '.join(sorted(paths))}")
    for name, paths in sorted(types.items()):
        if len(paths) > 1:
            found.append(f"type {name} is defined in {', '.join(sorted(paths))}")
    for name, paths in sorted(suites.items()):
        # A fixture that a header defines serves every file that names it; any
        # other is a file's own, and its suite's name must be the file's alone.
        shared = any(p.endswith(".h") for p in types.get(name, ()))
        files = sorted(p for p in paths if p.endswith(".cpp"))
        if len(files) > 1 and not shared:
            found.append(f"suite {name} takes a fixture of its own in {', '.join(files)}")
    return found


def check_self():
    planted = {
        "a/one.h": "inline int sounds() { return 1; }\nstruct Shared { int a; };\n",
        "b/two.h": "inline int sounds() { return 2; }\ninline int sounds(int x) { return x; }\n",
        "b/three.h": "struct Shared { long a; };\n",
        "a/x_test.cpp": "using Fixture = A;\nTEST_F(Fixture, One) {}\n",
        "b/y_test.cpp": "class Fixture : public B {};\nTEST_F(Fixture, Two) {}\n",
        "a/shared_fixture.h": "class Common : public testing::Test {};\n",
        "a/p_test.cpp": "TEST_F(Common, One) {}\n",
        "b/q_test.cpp": "TEST_F(Common, Two) {}\n",
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in planted.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        found = clashes(root)
    expected = ["inline sounds() is defined in a/one.h, b/two.h",
                "type Shared is defined in a/one.h, b/three.h",
                "suite Fixture takes a fixture of its own in a/x_test.cpp, b/y_test.cpp"]
    if found != expected:
        print("the check found:\n  " + "\n  ".join(found) + "\nnot:\n  " + "\n  ".join(expected))
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self"]:
        return check_self()
    found = clashes(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
