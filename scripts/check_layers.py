#!/usr/bin/env python3
"""Checks every include of the tree against the folders its targets link.

Usage: check_layers.py <repository root> <layer map>

The layer map is written by CMake (cmake/zr_layers.cmake). A source or
header is governed by the targets that compile the sources of its directory
(or of the nearest directory above it in its folder). It may include headers
of its own folder and of every folder those targets link, together with what
those folders pass on to their users (public dependencies); never a folder
later in the layer list (test programs excepted: they may link and include a
later folder). Qt headers need a Qt target among those; library
code never includes a test header; the program's code (app/, tools/)
includes engine headers only through the front door the map names, and a
front-door header includes nothing its target links privately. Each fault
is printed as "file:line: message"; the exit status is 1 when there is one.
"""

import os
import re
import sys
from pathlib import Path

LAYER_ROOTS = ("platform", "engine", "app", "tools", "tests", "bench")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z]")
PROGRAM_ROOTS = ("app", "tools")
ENGINE_ROOT = "engine"


class LayerMap:
    def __init__(self, text):
        self.folders = []
        self.target_dir = {}
        self.sources = {}
        self.links = {}
        self.public = {}
        self.front_door = {}
        lists = {"source": self.sources, "link": self.links, "public": self.public}
        for number, line in enumerate(text.splitlines(), 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "folder" and len(words) == 2:
                self.folders.append(words[1])
            elif words[0] == "target" and len(words) == 3:
                self.target_dir[words[1]] = words[2]
            elif words[0] == "frontdoor" and len(words) == 3:
                self.front_door[words[2]] = words[1]
            elif words[0] in lists and len(words) == 3:
                lists[words[0]].setdefault(words[1], []).append(words[2])
            else:
                raise ValueError(f"layer map line {number}: cannot read {line!r}")
        self.order = {folder: index for index, folder in enumerate(self.folders)}
        self._reach = {}

    def folder_of(self, path):
        """The layer folder holding a repository path, or None."""
        best = None
        for folder in self.folders:
            if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
                best = folder
        return best

    def reach(self, target):
        """What users of target see: its folder and what it passes on."""
        if target not in self._reach:
            if target not in self.target_dir:
                self._reach[target] = {target}
            else:
                self._reach[target] = {self.folder_of(self.target_dir[target])}
                for dep in self.public.get(target, []):
                    self._reach[target] |= self.reach(dep)
        return self._reach[target]

    def private_folders(self, target):
        """The folders target links without passing them on."""
        public = set(self.public.get(target, []))
        return {self.folder_of(self.target_dir[dep]) for dep in self.links.get(target, [])
                if dep not in public and dep in self.target_dir}

    def visible(self, target):
        """What the sources of target may include."""
        seen = {self.folder_of(self.target_dir[target])}
        for dep in self.links.get(target, []):
            seen |= self.reach(dep)
        return seen


def governing_targets(layers, directory_targets, path):
    folder = layers.folder_of(path)
    directory = os.path.dirname(path)
    while True:
        if directory in directory_targets:
            return directory_targets[directory]
        if directory == folder or "/" not in directory:
            return set()
        directory = os.path.dirname(directory)


def root_of(path):
    return path.split("/")[0]


def is_test_path(path):
    return "tests" in path.split("/")


def check_include(layers, path, folder, visible, bracket, name):
    if bracket == "<":
        if QT_HEADER.match(name) and not any(item.startswith("Qt") for item in visible if item):
            return f"{folder} includes Qt header <{name}> without linking Qt"
        return None
    if root_of(name) not in LAYER_ROOTS:
        return f'include "{name}" does not name its layer'
    other = layers.folder_of(name)
    if other is None:
        return f"{folder} includes {name} of no folder in the layer list"
    if is_test_path(name) and not is_test_path(path):
        return f"{folder} includes test header {name} in library code"
    if other == folder:
        return None
    if layers.order[other] > layers.order[folder]:
        # A lower folder's tests may drive the concrete class a later folder
        # derives from it, when their target links that folder.
        if not (is_test_path(path) and other in visible):
            return f"{folder} includes {other} (upward)"
    elif other not in visible:
        return f"{folder} includes {other} (not declared)"
    if root_of(folder) in PROGRAM_ROOTS and root_of(other) == ENGINE_ROOT and name not in layers.front_door:
        return f"{folder} includes {name} behind the engine's front door"
    if path in layers.front_door and other in layers.private_folders(layers.front_door[path]):
        return f"front-door header includes {other}, linked privately by {layers.front_door[path]}"
    return None


def check_links(layers):
    faults = []
    for target, deps in sorted(layers.links.items()):
        if target.endswith("_tests"):
            continue
        folder = layers.folder_of(layers.target_dir[target])
        for dep in deps:
            if dep not in layers.target_dir:
                continue
            other = layers.folder_of(layers.target_dir[dep])
            if layers.order[other] > layers.order[folder]:
                faults.append(f"{layers.target_dir[target]}/CMakeLists.txt: {target} links {dep} of {other} (upward)")
    return faults


def source_files(root, layers):
    for folder in layers.folders:
        base = root / folder
        if not base.is_dir():
            continue
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield (Path(directory) / name).relative_to(root).as_posix()


def check_tree(root, layers):
    directory_targets = {}
    for target, files in layers.sources.items():
        for file in files:
            directory_targets.setdefault(os.path.dirname(file), set()).add(target)
    faults = check_links(layers)
    checked = 0
    for path in sorted(source_files(root, layers)):
        folder = layers.folder_of(path)
        targets = governing_targets(layers, directory_targets, path)
        if not targets:
            faults.append(f"{path}:1: no target of {folder} compiles this directory")
            continue
        visible = set().union(*(layers.visible(target) for target in targets))
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            checked += 1
            fault = check_include(layers, path, folder, visible, match.group(1), match.group(2))
            if fault:
                faults.append(f"{path}:{number}: {fault}")
    return faults, checked


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = Path(argv[1])
    layers = LayerMap(Path(argv[2]).read_text(encoding="utf-8"))
    faults, checked = check_tree(root, layers)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} fault(s)")
        return 1
    print(f"layers: {checked} includes checked, no fault")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
