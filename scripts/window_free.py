#!/usr/bin/env python3
"""Lists the sources whose includes, followed through the repository's own headers,
never reach <windows.h> or another Win32 header.

Usage: window_free.py ROOT (sources|tests|support|report)
  sources  the window-free .cpp files of the lower layers, one a line (relative to ROOT)
  tests    the window-free test sources, one a line
  support  the window-free test helpers (tests/support), one a line
  report   every candidate with the Win32 header it reaches, for reading
"""
import os
import re
import sys

# System headers that exist only for Windows.
WIN32 = re.compile(r'^(windows|winsock2?|ws2tcpip|wininet|winreg|winbase|winuser|wincrypt|'
                   r'commctrl|commdlg|shellapi|shlobj|shlwapi|objbase|ole2|oleauto|mmsystem|'
                   r'richedit|gdiplus|tchar|process|io|direct|share|wtypes|windowsx|'
                   r'uxtheme|ras|raserror|sspi|security|schannel|winver|psapi|tlhelp32|'
                   r'dbghelp|lmcons|intrin|conio|mbstring|malloc)\.h$', re.I)
# Headers of the cross-built dependencies, which the native build does not have.
CROSS_ONLY = re.compile(r'^(archive|archive_entry|openssl/.*)\.h$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# The layers built natively (the window-free core sits in these).
LAYERS = ['foundation', 'headers', 'decode']


def includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return INCLUDE.findall(f.read())


def resolve(root, here, name):
    for base in (os.path.dirname(here), root, os.path.join(root, 'tests')):
        p = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(p):
            return p
    return None


def win32_reach(root, path, memo, stack=()):
    """The first Win32 header the file reaches, or None."""
    if path in memo:
        return memo[path]
    if path in stack:
        return None
    memo[path] = None
    found = None
    for _, name in includes(path):
        if WIN32.match(os.path.basename(name)) or CROSS_ONLY.match(name):
            found = '%s (from %s)' % (name, os.path.relpath(path, root))
            break
        own = resolve(root, path, name)
        if own:
            sub = win32_reach(root, own, memo, stack + (path,))
            if sub:
                found = sub
                break
    memo[path] = found
    return found


def candidates(root, folders, pattern):
    out = []
    for folder in folders:
        for d, _, files in os.walk(os.path.join(root, folder)):
            for f in files:
                if re.search(pattern, f):
                    out.append(os.path.join(d, f))
    return sorted(out)


def main():
    root = os.path.abspath(sys.argv[1])
    what = sys.argv[2]
    memo = {}
    if what in ('sources', 'report'):
        files = candidates(root, LAYERS, r'\.cpp$')
    elif what == 'support':
        files = candidates(root, ['tests/support'], r'\.cpp$')
    else:
        files = candidates(root, ['tests/' + l for l in LAYERS], r'Test\.cpp$')
    for f in files:
        reach = win32_reach(root, f, memo)
        rel = os.path.relpath(f, root)
        if what == 'report':
            print('%-45s %s' % (rel, reach or '-'))
        elif not reach:
            print(rel)
    if what == 'report':
        for f in candidates(root, ['tests/' + l for l in LAYERS], r'Test\.cpp$'):
            reach = win32_reach(root, f, memo)
            print('%-45s %s' % (os.path.relpath(f, root), reach or '-'))


if __name__ == '__main__':
    main()
