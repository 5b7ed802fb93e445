#!/usr/bin/env python3
"""Holds the #include lines of src/ to the libraries declared in CMakeLists.txt.

Each zq_library(NAME DEPENDS ... PACKAGES ...) may include headers of its own folder and of the
folders it names; a third-party header only when it names that package; and the declarations
must form no cycle. A dependency declared but never included is refused too, so the table stays
the truth. Every folder of src/ and tools/ must be declared. A program's main.cpp is its
program's, not its folder library's, and is not checked here (the linker checks programs).

Usage: check_layers.py SOURCE_DIR    (exit 1 with one line per fault)
"""
import pathlib
import re
import sys

# Third-party headers and the package a library must name to include them.
PACKAGE_HEADERS = {
    "ncursesw/curses.h": "PkgConfig::NCURSESW",
    "libtelnet.h": "PkgConfig::TELNET",
    "sodium.h": "PkgConfig::SODIUM",
    "zlib.h": "ZLIB::ZLIB",
}

DECLARATION = re.compile(r"^\s*zq_(library|tool)\(([^)]*)\)", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def declarations(cmake_text):
    libraries, tools = {}, set()
    for kind, body in DECLARATION.findall(re.sub(r"#.*", "", cmake_text)):
        words = body.split()
        if kind == "tool":
            tools.add(words[0])
            continue
        entry = {"DEPENDS": [], "PACKAGES": []}
        key = None
        for word in words[1:]:
            if word in entry:
                key = word
            elif key:
                entry[key].append(word)
        libraries[words[0]] = entry
    return libraries, tools


def find_cycle(graph):
    """A list of folders forming a cycle, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for target in graph.get(node, ()):
            if state.get(target) == "open":
                return path[path.index(target):] + [target] if target in path else [node, target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def check(source_dir):
    root = pathlib.Path(source_dir)
    libraries, tools = declarations((root / "CMakeLists.txt").read_text())
    faults = []
    src = root / "src"
    folders = sorted(p.name for p in src.iterdir() if p.is_dir() and any(p.glob("*.[hc]*")))
    for folder in folders:
        if folder not in libraries:
            faults.append(f"src/{folder}/ has no zq_library() declaration in CMakeLists.txt")
    tools_dir = root / "tools"
    if tools_dir.is_dir():
        for tool in sorted(p.name for p in tools_dir.iterdir() if p.is_dir()):
            if tool not in tools:
                faults.append(f"tools/{tool}/ has no zq_tool() declaration in CMakeLists.txt")

    graph = {}
    for name, entry in sorted(libraries.items()):
        declared = set(entry["DEPENDS"])
        for target in declared:
            if target not in libraries:
                faults.append(f"zq_library({name}) depends on {target}, which is not a declared library")
        graph[name] = sorted(declared)
        used = set()
        folder = src / name
        files = sorted(folder.glob("*.h")) + sorted(folder.glob("*.cpp")) if folder.is_dir() else []
        for path in files:
            if path.name == "main.cpp":
                continue
            for kind, header in INCLUDE.findall(path.read_text(errors="replace")):
                where = f"src/{name}/{path.name}"
                if kind == "<":
                    package = PACKAGE_HEADERS.get(header)
                    if package and package not in entry["PACKAGES"]:
                        faults.append(f"{where} includes <{header}> but zq_library({name}) does not name {package}")
                    continue
                target = header.split("/")[0] if "/" in header else name
                if target == name:
                    continue
                if target not in declared:
                    faults.append(f"{where} includes \"{header}\" but zq_library({name}) does not depend on {target}")
                used.add(target)
        for target in sorted(declared - used):
            faults.append(f"zq_library({name}) depends on {target} but includes nothing of it")

    cycle = find_cycle(graph)
    if cycle:
        faults.append("the declared libraries form a cycle: " + " -> ".join(cycle))
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
