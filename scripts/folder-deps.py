#!/usr/bin/env python3
"""Include edges between the folders of the core library, and their cycles.

Every folder under src/core (storage/config and storage/data counted apart
from the storage root; exchanges/types is the shared-types library below
core) is a node; a file that includes a header of another folder is an edge.
Prints the edges with the files that make them and exits 1 when the folders
form a cycle, so a layering slip shows before it spreads.

    scripts/folder-deps.py            edges and cycles
    scripts/folder-deps.py --cycles   cycles only
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORE = ROOT / "src" / "core"
# Library folders below core: they never include core, so they are left out.
OWN_LIBRARIES = ("util", "codec", "exchanges/types")
INCLUDE = re.compile(r'^\s*#\s*include\s+"core/([^"]+)"', re.MULTILINE)


def folder_of(relative: str) -> str | None:
    parts = relative.split("/")[:-1]
    if not parts:
        return None
    folder = "/".join(parts)
    for library in OWN_LIBRARIES:
        if folder == library or folder.startswith(library + "/"):
            return None
    # storage/config/panes belongs to storage/config, and so on.
    if parts[0] == "storage" and len(parts) > 1:
        return "storage/" + parts[1]
    return parts[0]


def edges() -> dict[tuple[str, str], list[str]]:
    found: dict[tuple[str, str], list[str]] = defaultdict(list)
    for path in sorted(CORE.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        source = folder_of(path.relative_to(CORE).as_posix())
        if source is None:
            continue
        for target_header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = folder_of(target_header)
            name = path.relative_to(ROOT).as_posix()
            if target is not None and target != source and name not in found[(source, target)]:
                found[(source, target)].append(name)
    return found


def cycles(graph: dict[str, set[str]]) -> list[list[str]]:
    """The strongly connected components with more than one folder."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    on_stack: set[str] = set()
    out: list[list[str]] = []

    def visit(node: str) -> None:
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                out.append(sorted(component))

    nodes = set(graph) | {t for targets in graph.values() for t in targets}
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return out


def main() -> int:
    found = edges()
    graph: dict[str, set[str]] = defaultdict(set)
    for source, target in found:
        graph[source].add(target)
    if "--cycles" not in sys.argv:
        for (source, target), files in sorted(found.items()):
            print(f"{source} -> {target}: {len(files)} file(s)")
    loops = cycles(graph)
    for component in loops:
        print("cycle among: " + ", ".join(component))
        for (source, target), files in sorted(found.items()):
            if source in component and target in component:
                print(f"  {source} -> {target}: " + ", ".join(files))
    return 1 if loops else 0


if __name__ == "__main__":
    sys.exit(main())
