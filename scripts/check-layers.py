#!/usr/bin/env python3
"""Checks that the source folders keep to the layers of the README's layout table.

The table under "## Layout" in README.md is the one place the layers are
written: each row of a layer names a folder, its CMake targets (and nothing
else) and, in its last column, the folders it may use. A folder may use the folders its row names and,
in turn, whatever those may use. This script fails (exit 1, one line per
crossing) on

  - an #include "folder/..." of a folder the including folder may not use,
  - a target_link_libraries of a folder's target naming another folder's
    target it may not use,
  - a Qt include (#include <Q...>) in a folder whose row says "(plain C++)".

  check-layers.py [ROOT]       check the tree at ROOT (default: this checkout)
  check-layers.py --self-test  prove on a scratch copy that crossings fail
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


class Layers:
    def __init__(self, folders, targets, uses, plain):
        self.folders = folders  # folder name -> row order
        self.targets = targets  # CMake target -> folder
        self.uses = uses  # folder -> folders named in its row
        self.plain = plain  # folders that hold no Qt

    def allowed(self, folder):
        """Every folder `folder` may use: the ones its row names, transitively."""
        seen = set()
        todo = list(self.uses.get(folder, ()))
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(self.uses.get(used, ()))
        return seen


def read_layers(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.find("\n## Layout")
    if start < 0:
        raise SystemExit(f"{readme}: no '## Layout' section")
    section = text[start + 1:]
    end = section.find("\n## ", 1)
    if end >= 0:
        section = section[:end]
    folders, targets, uses, plain = {}, {}, {}, set()
    rows = [line for line in section.splitlines() if line.startswith("| `")]
    for line in rows:
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 4:
            raise SystemExit(f"{readme}: a layout row without four columns: {line}")
        folder_cell, target_cell, holds, depends = cells
        match = re.fullmatch(r"`([a-z]+)/`", folder_cell)
        # A layer's row names its targets and nothing else; the other rows
        # (tests, benchmarks, resources, scripts) describe folders the product
        # does not build on.
        if not match or not re.fullmatch(r"`\w+`(, `\w+`)*", target_cell):
            continue
        folder = match.group(1)
        folders[folder] = len(folders)
        for target in re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)`", target_cell):
            targets[target] = folder
        uses[folder] = [name for name in re.findall(r"`([a-z]+)/`", depends)]
        if "(plain C++)" in holds:
            plain.add(folder)
    if not folders:
        raise SystemExit(f"{readme}: the layout table names no folder")
    # A row may only name folders the table has.
    for folder, used in uses.items():
        for name in used:
            if name not in folders:
                raise SystemExit(f"{readme}: the row of {folder}/ names {name}/, which has no row")
    return Layers(folders, targets, uses, plain)


def source_files(root, folder):
    top = os.path.join(root, folder)
    for directory, subdirs, files in os.walk(top):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z]+)/[^"]*"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<Q[A-Za-z]")
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)


def check(root):
    layers = read_layers(os.path.join(root, "README.md"))
    problems = []
    for folder in layers.folders:
        allowed = layers.allowed(folder) | {folder}
        for path in source_files(root, folder):
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match:
                        used = match.group(1)
                        if used in layers.folders and used not in allowed:
                            problems.append(f"{relative}:{number}: {folder}/ may not include "
                                            f"{used}/ ({line.strip()})")
                    if folder in layers.plain and QT_INCLUDE.match(line):
                        problems.append(f"{relative}:{number}: {folder}/ is plain C++ and may "
                                        f"not include Qt ({line.strip()})")
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if os.path.exists(cmake):
            with open(cmake, encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for match in LINK.finditer(text):
                words = match.group(1).split()
                if not words or layers.targets.get(words[0]) != folder:
                    continue
                for word in words[1:]:
                    used = layers.targets.get(word)
                    if used is not None and used not in allowed:
                        problems.append(f"{folder}/CMakeLists.txt: {words[0]} may not link {word} "
                                        f"({used}/)")
    return problems


def self_test():
    """Copies the checkout, checks it clean, then makes one crossing of each
    kind and checks that each is found."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = os.path.join(scratch, "tree")
        shutil.copytree(here, tree, ignore=shutil.ignore_patterns(
            ".git", "build*", "demo-output", "*.o", "node_modules"))
        clean = check(tree)
        if clean:
            failures.append("the checkout itself crosses its layers:\n  " + "\n  ".join(clean))

        def expect(name, path, addition, needle):
            target = os.path.join(tree, path)
            with open(target, encoding="utf-8") as f:
                before = f.read()
            with open(target, "a", encoding="utf-8") as f:
                f.write(addition)
            found = check(tree)
            with open(target, "w", encoding="utf-8") as f:
                f.write(before)
            if not any(needle in problem for problem in found):
                failures.append(f"{name}: not found (got {found})")

        expect("protocol/ including tracks/", "protocol/Sentence.cpp",
               '\n#include "tracks/Track.h"\n', "protocol/ may not include tracks/")
        expect("views/ including cli/", "views/CMapDlg.cpp",
               '\n#include "cli/Movra.h"\n', "views/ may not include cli/")
        expect("app/ including views/", "app/TrackDocument.h",
               '\n#include "views/CMapDlg.h"\n', "app/ may not include views/")
        expect("Qt in app/", "app/TrackDocument.cpp",
               "\n#include <QString>\n", "app/ is plain C++")
        expect("geocode/ linking tracks/", "geocode/CMakeLists.txt",
               "\ntarget_link_libraries(movra_geocode PRIVATE movra_tracks)\n",
               "movra_geocode may not link movra_tracks")
        expect("cli/ linking views/", "cli/CMakeLists.txt",
               "\ntarget_link_libraries(movra_cli PRIVATE movra_views)\n",
               "movra_cli may not link movra_views")
        expect("the window linking the emulator", "views/CMakeLists.txt",
               "\ntarget_link_libraries(movra_views PRIVATE movra_emulator)\n",
               "movra_views may not link movra_emulator")

        # The command itself: exit 1 and the crossing named.
        with open(os.path.join(tree, "base", "Trace.cpp"), "a", encoding="utf-8") as f:
            f.write('\n#include "app/Messages.h"\n')
        run = subprocess.run([sys.executable, os.path.abspath(__file__), tree],
                             capture_output=True, text=True)
        if run.returncode != 1 or "base/ may not include app/" not in run.stdout:
            failures.append(f"the command: exit {run.returncode}, said {run.stdout!r}")
    for failure in failures:
        print(f"self-test: {failure}")
    print("self-test: " + ("FAILED" if failures else "every crossing was found"))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} crossing(s) of the layers in README.md's layout table")
        return 1
    print("layers: every include and link keeps to README.md's layout table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
