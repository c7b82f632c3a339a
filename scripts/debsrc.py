#!/usr/bin/env python3
"""Prints deb-src entries (deb822 form) for the package sources a machine already uses.

The dependency script needs Debian's source packages. A machine may have no deb-src
entries, and it may reach its packages only through its own mirror or proxy: so the
source entries are derived from the machine's deb entries, with the same URIs, suites,
components and signing keys, and no host name is ever written in here.

Only suites of the machine's own release are taken (CODENAME, CODENAME-updates,
CODENAME-security, ...): other vendors' repositories seldom publish sources, and a
missing source index would fail apt-get update.

Usage: debsrc.py [--codename NAME] [FILE ...]
       (default: the release of /etc/os-release; /etc/apt/sources.list and sources.list.d/*)
Exits 1 when no deb entry was found, 2 when a sources file cannot be read.
"""
import glob
import os
import re
import sys


def one_line_entries(text):
    """Entries of the classic one-line format: deb [options] uri suite [component ...]."""
    for raw in text.splitlines():
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        m = re.match(r'^(deb|deb-src)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)((?:\s+\S+)*)\s*$', line)
        if not m or m.group(1) != 'deb':
            continue
        options = {}
        for opt in (m.group(2) or '').split():
            if '=' in opt:
                k, v = opt.split('=', 1)
                options[k.strip().lower()] = v.strip()
        yield {
            'uris': [m.group(3)],
            'suites': [m.group(4)],
            'components': m.group(5).split(),
            'signed-by': options.get('signed-by', ''),
        }


def deb822_entries(text):
    """Stanzas of the deb822 format (.sources files) whose Types include deb."""
    for stanza in re.split(r'\n\s*\n', text):
        fields = {}
        key = None
        for raw in stanza.splitlines():
            if raw.startswith('#'):
                continue
            if raw[:1] in (' ', '\t') and key:
                fields[key] += '\n' + raw.strip()
                continue
            if ':' in raw:
                key, value = raw.split(':', 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if 'deb' not in fields.get('types', '').split():
            continue
        if fields.get('enabled', 'yes').lower() == 'no':
            continue
        signed = fields.get('signed-by', '')
        # An inline key block keeps its lines; a key file is one word.
        yield {
            'uris': fields.get('uris', '').split(),
            'suites': fields.get('suites', '').split(),
            'components': fields.get('components', '').split(),
            'signed-by': signed,
        }


class Unreadable(Exception):
    pass


def entries_of(path):
    # Only a missing file has no entries: one that cannot be read may hold the very
    # entries needed, and skipping it would derive the wrong sources or none.
    try:
        with open(path, encoding='utf-8') as f:
            text = f.read()
    except FileNotFoundError:
        return []
    except (OSError, UnicodeDecodeError) as e:
        raise Unreadable('cannot read %s: %s' % (path, e))
    if path.endswith('.sources'):
        return list(deb822_entries(text))
    return list(one_line_entries(text))


def release_suite(suite, codename):
    return suite == codename or suite.startswith(codename + '-') or suite.startswith(codename + '/')


def machine_codename():
    try:
        with open('/etc/os-release', encoding='utf-8') as f:
            for line in f:
                if line.startswith('VERSION_CODENAME='):
                    return line.split('=', 1)[1].strip().strip('"')
    except OSError:
        pass
    return ''


def source_stanzas(entries, codename):
    """One deb-src stanza per (URIs, components, key), suites gathered in first-seen order."""
    groups = {}
    for e in entries:
        e = dict(e, suites=[s for s in e['suites'] if release_suite(s, codename)])
        if not e['uris'] or not e['suites']:
            continue
        key = (tuple(e['uris']), tuple(e['components']), e['signed-by'])
        suites = groups.setdefault(key, [])
        for s in e['suites']:
            if s not in suites:
                suites.append(s)
    out = []
    for (uris, components, signed), suites in groups.items():
        lines = ['Types: deb-src', 'URIs: ' + ' '.join(uris), 'Suites: ' + ' '.join(suites)]
        if components:
            lines.append('Components: ' + ' '.join(components))
        if signed:
            signed_lines = signed.split('\n')
            lines.append('Signed-By: ' + signed_lines[0])
            lines.extend(' ' + l for l in signed_lines[1:])
        out.append('\n'.join(lines))
    return out


def main(argv):
    args = argv[1:]
    codename = machine_codename()
    if len(args) >= 2 and args[0] == '--codename':
        codename, args = args[1], args[2:]
    if not codename:
        return 1
    files = args
    if not files:
        files = ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')) \
            + sorted(glob.glob('/etc/apt/sources.list.d/*.sources'))
        # Our own earlier output is not a source of deb entries.
        files = [f for f in files if os.path.basename(f) != 'pellwick-src.sources']
    entries = []
    for f in files:
        try:
            entries.extend(entries_of(f))
        except Unreadable as e:
            sys.stderr.write('debsrc: %s\n' % e)
            return 2
    stanzas = source_stanzas(entries, codename)
    if not stanzas:
        return 1
    sys.stdout.write('\n\n'.join(stanzas) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
