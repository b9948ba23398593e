#!/usr/bin/env python3
"""Fails when the source folders include each other in a cycle.

Each folder under src/ is a layer: a file may include headers of its own folder and of folders
below it, never of one that includes it back. The graph has an edge from the folder of every
file to the folder of every project header it includes (`#include "folder/name.h"`); a nested
folder such as tools/samplegen counts as its own node. Prints every cycle it finds, one folder
path a line, with a file that makes each edge, and exits 1; prints a one-line summary and exits
0 when there is none.

usage: folder_layers.py SRC_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folders_and_edges(src):
    edges = {}  # (from, to) -> a file that makes the edge
    nodes = set()
    for dirpath, _, files in os.walk(src):
        folder = os.path.relpath(dirpath, src)
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            nodes.add(folder)
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                target = os.path.dirname(header)
                if not target or not os.path.isfile(os.path.join(src, header)):
                    continue  # a header beside the file, or one the project does not hold
                if target != folder:
                    edges.setdefault((folder, target), os.path.relpath(path, src))
    return nodes, edges


def strongly_connected(nodes, edges):
    """Tarjan's algorithm; returns the components of more than one folder."""
    succ = {n: sorted(t for (f, t) in edges if f == n) for n in nodes}
    index, low, stack, on_stack, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in succ.get(v, []):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                out.append(sorted(component))

    sys.setrecursionlimit(10000)
    for n in sorted(nodes):
        if n not in index:
            visit(n)
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    src = sys.argv[1]
    nodes, edges = folders_and_edges(src)
    cycles = strongly_connected(nodes, edges)
    if not cycles:
        print(f"folder layers: {len(nodes)} folders, {len(edges)} edges, no cycle")
        return 0
    for component in cycles:
        print("folders that include each other: " + ", ".join(component))
        for (f, t), file in sorted(edges.items()):
            if f in component and t in component:
                print(f"  {f} -> {t}  ({file})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
