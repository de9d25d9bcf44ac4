#!/usr/bin/env python3
"""Checks that every include of the program's code goes down the layers.

The layer table is the `layers` block of docs/DEVELOPING.md: one line per layer,
the top layer first, each line the folders of that layer ("tools/") or modules
("tools/editor*": the files whose path starts so, counted in that layer rather
than in their folder's) followed by what they hold. A source file may include headers of its own folder and of every layer
below its own. Folders on one line are peers: they may include one another, but
never both ways (directly or round a chain), so that their libraries never link
back. Only platform/ may include the host's system headers (POSIX, the file
system, the terminal). The layered code includes nothing from folders outside the
table (tests, companions, helper programs).

Usage: layers_check.py SOURCE_ROOT     exit status 0 when every rule holds.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
HOST_HEADERS = re.compile(
    r'^(unistd\.h|fcntl\.h|dirent\.h|spawn\.h|termios\.h|poll\.h|signal\.h|csignal|'
    r'filesystem|fstream|curses\.h|ncurses.*|term\.h|sys/.*|linux/.*)$')


def read_table(root):
    path = os.path.join(root, 'docs', 'DEVELOPING.md')
    with open(path, encoding='utf-8') as f:
        text = f.read()
    m = re.search(r'^```layers\n(.*?)^```', text, re.S | re.M)
    if not m:
        sys.exit(f'{path}: no ```layers block')
    lines = [ln for ln in m.group(1).splitlines() if ln.strip()]
    rank = {}
    for i, ln in enumerate(lines):
        # The description starts at the first word that is not a folder.
        words = ln.split()
        folders = []
        for w in words:
            if w.endswith('/'):
                folders.append(w)
            elif w.endswith('*') and '/' in w:
                folders.append(w[:-1])  # a module: the files whose path starts so
            else:
                break
        if not folders:
            sys.exit(f'{path}: layer line without folders: {ln!r}')
        for fo in folders:
            rank[fo] = len(lines) - i  # the top line has the highest rank
    return rank


def folder_of(path, rank):
    """The layer folder a path (relative to the root) lies in, or None."""
    best = None
    for fo in rank:
        if path.startswith(fo) and (best is None or len(fo) > len(best)):
            best = fo
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    rank = read_table(root)
    outside = [d + '/' for d in ('tests', 'companions', 'helpers', 'help', 'bench', 'fuzz')]
    errors = []
    peer_edges = {}  # (from, to) -> first "file:line"
    for fo in sorted(rank):
        base = os.path.join(root, fo)
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith(('.h', '.cpp')):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                own = folder_of(rel, rank)
                with open(full, encoding='utf-8', errors='replace') as f:
                    for n, ln in enumerate(f, 1):
                        m = INCLUDE.match(ln)
                        if not m:
                            continue
                        where = f'{rel}:{n}'
                        kind, target = m.groups()
                        if kind == '<':
                            if HOST_HEADERS.match(target) and not own.startswith('platform/'):
                                errors.append(f'{where}: <{target}> is the host\'s; only platform/ '
                                              'may use the host system')
                            continue
                        if any(target.startswith(o) for o in outside):
                            errors.append(f'{where}: includes "{target}" from outside the layers')
                            continue
                        to = folder_of(target, rank)
                        if to is None:
                            errors.append(f'{where}: "{target}" lies in no layer of the table')
                        elif to == own:
                            continue
                        elif rank[to] > rank[own]:
                            errors.append(f'{where}: "{target}" is in {to}, a layer above {own}')
                        elif rank[to] == rank[own]:
                            peer_edges.setdefault((own, to), where)
    # Peers never include one another both ways (round a chain included).
    graph = {}
    for (a, b) in peer_edges:
        graph.setdefault(a, set()).add(b)

    def reaches(a, b, seen):
        for c in graph.get(a, ()):
            if c == b or (c not in seen and (seen.add(c) or reaches(c, b, seen))):
                return True
        return False

    for (a, b), where in sorted(peer_edges.items()):
        if reaches(b, a, set()):
            errors.append(f'{where}: {a} includes its peer {b}, which leads back to {a}')
    for e in errors:
        print(e)
    if errors:
        print(f'{len(errors)} include(s) break the layer rules of docs/DEVELOPING.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
