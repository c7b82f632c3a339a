#!/usr/bin/env python3
"""The source entries the dependency script writes come from the machine's own deb entries:
another mirror's URIs, suites, components and keys carry over, other vendors and disabled
entries do not, and a machine without deb entries gets none."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import debsrc  # noqa: E402


def run(files, extra=()):
    """debsrc's output for the given {name: text} files (and extra paths), and its exit code."""
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for name, text in files.items():
            p = os.path.join(d, name)
            with open(p, 'w', encoding='utf-8') as f:
                f.write(text)
            paths.append(p)
        paths.extend(extra)
        out_path = os.path.join(d, 'out')
        saved = sys.stdout
        with open(out_path, 'w', encoding='utf-8') as out:
            sys.stdout = out
            try:
                rc = debsrc.main(['debsrc.py', '--codename', 'bookworm'] + paths)
            finally:
                sys.stdout = saved
        with open(out_path, encoding='utf-8') as f:
            return f.read(), rc


class DebSrc(unittest.TestCase):
    def test_one_line_entries_of_a_local_mirror(self):
        out, rc = run({'sources.list': (
            '# a local mirror\n'
            'deb [arch=amd64 signed-by=/etc/keys/mirror.gpg] http://mirror.lan:3142/debian bookworm main contrib\n'
            'deb http://mirror.lan:3142/debian bookworm-updates main contrib # later\n'
            'deb-src http://elsewhere.example/debian bookworm main\n'
            'deb http://security.lan/debian-security bookworm-security main\n'
            'deb https://vendor.example/apt stable main\n')})
        self.assertEqual(rc, 0)
        self.assertEqual(out, (
            'Types: deb-src\nURIs: http://mirror.lan:3142/debian\nSuites: bookworm\n'
            'Components: main contrib\nSigned-By: /etc/keys/mirror.gpg\n\n'
            'Types: deb-src\nURIs: http://mirror.lan:3142/debian\nSuites: bookworm-updates\n'
            'Components: main contrib\n\n'
            'Types: deb-src\nURIs: http://security.lan/debian-security\nSuites: bookworm-security\n'
            'Components: main\n'))

    def test_deb822_stanzas(self):
        out, rc = run({'mirror.sources': (
            'Types: deb\n# a comment\nURIs: http://proxy.lan/debian\nSuites: bookworm bookworm-updates\n'
            'Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
            'Types: deb\nURIs: http://off.lan/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n\n'
            'Types: deb\nURIs: https://deb.vendor.example/node\nSuites: nodistro\nComponents: main\n')})
        self.assertEqual(rc, 0)
        self.assertEqual(out, (
            'Types: deb-src\nURIs: http://proxy.lan/debian\nSuites: bookworm bookworm-updates\n'
            'Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'))

    def test_no_deb_entry_gives_nothing(self):
        out, rc = run({'sources.list': '# nothing here\ndeb-src http://a.lan/debian bookworm main\n'})
        self.assertEqual(rc, 1)
        self.assertEqual(out, '')

    def test_only_a_missing_file_counts_as_empty(self):
        good = 'deb http://mirror.lan/debian bookworm main\n'
        with tempfile.TemporaryDirectory() as d:
            missing = os.path.join(d, 'sources.list')
            out, rc = run({'good.list': good}, [missing])
            self.assertEqual(rc, 0)
            self.assertIn('URIs: http://mirror.lan/debian', out)
            # A file that is there but cannot be read may hold the very entries needed.
            folder = os.path.join(d, 'folder.list')
            os.mkdir(folder)
            broken = os.path.join(d, 'broken.list')
            with open(broken, 'wb') as f:
                f.write(b'deb http://mirror.lan/debian bookworm main \xff\n')
            for unreadable in (folder, broken):
                out, rc = run({'good.list': good}, [unreadable])
                self.assertEqual(rc, 2, unreadable)
                self.assertEqual(out, '', unreadable)


if __name__ == '__main__':
    unittest.main()
