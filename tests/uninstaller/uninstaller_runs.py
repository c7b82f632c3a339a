#!/usr/bin/env python3
"""Whole runs of PWUninstaller.exe, each in a scratch Wine prefix of its own.

One prefix is made for the run; every case gets a copy of it with the Unix drive link
(dosdevices/z:) removed, the user folders made real folders inside the prefix, and a
scratch HOME and XDG_DATA_HOME (so the recycle bin is the case's own trash). Nothing
outside the copy is reachable from Windows. A case writes its fixture (program folder,
data folders, registry values), runs the uninstaller under UninstallDriver.exe, which
answers the two questions by their caption, screenshots every question, stops the
prefix's own wineserver and compares drive_c, the trash and the registry with what the
case expects.

Usage: uninstaller_runs.py PWUninstaller.exe UninstallDriver.exe WORK_DIR [CASE...]
"""
import os
import shutil
import subprocess
import sys
import time

UNINSTALLER, DRIVER, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
ONLY = set(sys.argv[4:])
SHOTS = os.path.join(WORK, "screenshots")
FAILURES = []
SERVERS = []    # the environments of every prefix started, each stopped again at the end
CASE_ROOTS = []  # the folders the running case made

PROGRAM = "Program Files/Pellwick"           # the program folder under drive_c
PROGRAM_WIN = "C:\\Program Files\\Pellwick"


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)


def wine_env(prefix, home):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               WINEDEBUG="-all", WINEARCH="win64", WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def run(args, env, timeout=300):
    return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout).returncode


def stop_server(env):
    """Stops this prefix's wineserver (and only it), waiting until it has saved the registry."""
    run(["wineserver", "-k"], env)
    run(["wineserver", "-w"], env)


def start_display():
    """An Xvfb display of this script's own: the screenshots show only our windows."""
    for n in range(191, 240):
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n) and os.path.getsize("/tmp/.X%d-lock" % n) > 0:
                break
            time.sleep(0.1)
        # Another script may have taken the number a moment earlier: its lock names it.
        try:
            owner = open("/tmp/.X%d-lock" % n).read().strip()
        except OSError:
            owner = ""
        if owner != str(proc.pid):
            stop_display(proc)
            continue
        os.environ["DISPLAY"] = ":%d" % n
        return proc
    raise SystemExit("no free X display")


def stop_display(proc):
    """Ends our Xvfb so that it removes its own lock and socket in /tmp (a killed one
    leaves them, and that display number stays taken for every later run)."""
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def make_template():
    template = os.path.join(WORK, "template")
    shutil.rmtree(template, ignore_errors=True)
    home = os.path.join(WORK, "template-home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = wine_env(template, home)
    SERVERS.append(env)
    run(["wineboot", "-i"], env, timeout=600)
    run(["wine", "reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
         "/d", "0", "/f"], env)
    stop_server(env)
    if not os.path.exists(os.path.join(template, "system.reg")):
        raise SystemExit("could not make the template prefix")
    return template


def user_dir(prefix):
    users = os.path.join(prefix, "drive_c/users")
    names = [n for n in os.listdir(users) if n != "Public"]
    return os.path.join(users, names[0])


def copy_prefix(template, prefix):
    """A copy of the template: the system folder hard-linked (Wine never rewrites its DLLs
    in place; its top-level files are real copies), everything else copied."""
    os.makedirs(prefix)
    for entry in os.listdir(template):
        source, target = os.path.join(template, entry), os.path.join(prefix, entry)
        if entry == "drive_c":
            os.makedirs(target)
            for sub in os.listdir(source):
                if sub == "windows":
                    subprocess.run(["cp", "-al", os.path.join(source, sub), os.path.join(target, sub)], check=True)
                    for name in os.listdir(os.path.join(target, sub)):
                        path = os.path.join(target, sub, name)
                        if os.path.isfile(path) and not os.path.islink(path):
                            os.unlink(path)
                            shutil.copy2(os.path.join(source, sub, name), path)
                else:
                    shutil.copytree(os.path.join(source, sub), os.path.join(target, sub), symlinks=True)
        elif os.path.isdir(source) and not os.path.islink(source):
            shutil.copytree(source, target, symlinks=True)
        else:
            shutil.copy2(source, target, follow_symlinks=False)
    os.unlink(os.path.join(prefix, "dosdevices/z:"))
    # Wine links the user's Documents and the like (also the Templates folder deep in
    # AppData) to the Unix home: real folders instead, wherever they are.
    for root, dirs, files in os.walk(os.path.join(prefix, "drive_c")):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path) and not inside(os.path.realpath(path), prefix):
                os.unlink(path)
                os.makedirs(path)
    # Only the system's devices (com1 and the like) may lead out of the prefix.
    for root, dirs, files in os.walk(prefix):
        for name in dirs + files:
            path = os.path.join(root, name)
            target = os.path.realpath(path)
            if os.path.islink(path) and not inside(target, prefix) and not target.startswith("/dev/"):
                raise SystemExit("%s leads out of the scratch prefix to %s" % (path, target))


def inside(path, folder):
    return os.path.commonpath([os.path.realpath(folder), path]) == os.path.realpath(folder)


def write(path, text="x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(text)


def snapshot(drive_c, user):
    """Every file and folder of drive_c but the system folder, the driver's folder and the
    user's temp folder: relative path -> "dir" or the file's bytes."""
    skip = {"windows", "pwtest", os.path.relpath(os.path.join(user, "AppData/Local/Temp"), drive_c)}
    out = {}
    for root, dirs, files in os.walk(drive_c):
        rel_root = os.path.relpath(root, drive_c)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel_root, d)) not in skip]
        for d in dirs:
            out[os.path.normpath(os.path.join(rel_root, d))] = "dir"
        for f in files:
            path = os.path.join(root, f)
            rel = os.path.normpath(os.path.join(rel_root, f))
            if os.path.islink(path):
                out[rel] = "link"
            else:
                with open(path, "rb") as fh:
                    out[rel] = fh.read()
    return out


def registry_keys(prefix):
    """Lower-cased key paths of HKCU (user.reg) and HKLM (system.reg), as "HKCU\\..."."""
    keys = set()
    for root, name in (("HKCU", "user.reg"), ("HKLM", "system.reg")):
        with open(os.path.join(prefix, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("["):
                    path = line[1:line.index("]")].replace("\\\\", "\\")
                    keys.add((root + "\\" + path).lower())
    return keys


def registry_values(prefix, key):
    """The value lines of one key ("HKCU\\..." or "HKLM\\..."), name -> data as stored."""
    root, _, path = key.partition("\\")
    wanted = "[" + path.replace("\\", "\\\\").lower() + "]"
    values, inside = {}, False
    with open(os.path.join(prefix, "user.reg" if root == "HKCU" else "system.reg"), encoding="utf-8",
              errors="replace") as f:
        for line in f:
            if line.startswith("["):
                inside = line[:line.index("]") + 1].lower() == wanted
            elif inside and (line.startswith('"') or line.startswith("@")) and "=" in line:
                name, _, data = line.rstrip("\n").partition("=")
                values[name] = data
    return values


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_file(keys):
    """REGEDIT4 text for {"HKEY_...\\key": {name or "@": value}}."""
    lines = ["REGEDIT4", ""]
    for key, values in keys.items():
        lines.append("[" + key + "]")
        for name, value in values.items():
            lines.append(("@" if name == "@" else reg_string(name)) + "=" + reg_string(value))
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def trash_names(home):
    files = os.path.join(home, ".local/share/Trash/files")
    return sorted(os.listdir(files)) if os.path.isdir(files) else []


def base_name(trashed):
    """The name Wine gave an item in the bin, without the number it adds to a repeated name."""
    stem, dot, ext = trashed.partition(".")
    if "-" in stem:
        head, tail = stem.rsplit("-", 1)
        if len(tail) == 8 and all(c in "0123456789abcdef" for c in tail.lower()):
            stem = head
    return stem + dot + ext


class Case:
    def __init__(self, name, template):
        self.name = name
        self.root = os.path.join(WORK, name)
        CASE_ROOTS.append(self.root)
        shutil.rmtree(self.root, ignore_errors=True)
        self.prefix = os.path.join(self.root, "prefix")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        copy_prefix(template, self.prefix)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.user = user_dir(self.prefix)
        self.env = wine_env(self.prefix, self.home)
        SERVERS.append(self.env)
        self.program = os.path.join(self.drive_c, PROGRAM)
        os.makedirs(self.program)
        shutil.copy2(UNINSTALLER, os.path.join(self.program, "PWUninstaller.exe"))
        self.pwtest = os.path.join(self.drive_c, "pwtest")
        os.makedirs(self.pwtest)
        shutil.copy2(DRIVER, os.path.join(self.pwtest, "UninstallDriver.exe"))

    def docs(self, rel=""):
        return os.path.join(self.user, "Documents", rel)

    def roaming(self, rel=""):
        return os.path.join(self.user, "AppData/Roaming", rel)

    def local(self, rel=""):
        return os.path.join(self.user, "AppData/Local", rel)

    def registry(self, keys):
        write(os.path.join(self.pwtest, "fixture.reg"), reg_file(keys))
        run(["wine", "regedit", "/s", "C:\\pwtest\\fixture.reg"], self.env)

    def begin(self):
        """Stops the server (so the registry is on disk) and records the state before."""
        stop_server(self.env)
        self.before = snapshot(self.drive_c, self.user)
        self.keys_before = registry_keys(self.prefix)

    def run(self, caption, group_lists="no", parts="no"):
        program = PROGRAM_WIN + "\\PWUninstaller.exe"
        args = ["wine", "explorer", "/desktop=pwuninst,640x480", "C:\\pwtest\\UninstallDriver.exe", program,
                caption, group_lists, parts, "C:\\pwtest"]
        proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        result = os.path.join(self.pwtest, "result.txt")
        shown = 0
        deadline = time.time() + 300
        while time.time() < deadline and not os.path.exists(result):
            if os.path.exists(os.path.join(self.pwtest, "shown-%d.txt" % (shown + 1))):
                shown += 1
                time.sleep(0.5)   # let the box finish drawing
                os.makedirs(SHOTS, exist_ok=True)
                shot = os.path.join(SHOTS, "%s-%d.png" % (self.name, shown))
                subprocess.run("xwd -root -silent | convert xwd:- '%s'" % shot, shell=True,
                               stderr=subprocess.DEVNULL)
                write(os.path.join(self.pwtest, "go-%d" % shown), "")
            time.sleep(0.2)
        time.sleep(0.5)
        stop_server(self.env)
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
        text = open(result).read() if os.path.exists(result) else ""
        self.asked = [l[len("asked: "):] for l in text.splitlines() if l.startswith("asked: ")]
        self.exit_line = [l for l in text.splitlines() if l.startswith("exit: ")]
        self.after = snapshot(self.drive_c, self.user)
        self.keys_after = registry_keys(self.prefix)
        self.trash = trash_names(self.home)
        check(self.exit_line == ["exit: 0"], "%s: exit code 0 (driver said %r)" % (self.name, text))

    def rel(self, path):
        return os.path.normpath(os.path.relpath(path, self.drive_c))

    def expect_questions(self, questions):
        check(self.asked == questions, "%s: questions %r, expected %r" % (self.name, self.asked, questions))

    def expect_removed(self, paths):
        """Exactly these paths (and what lies below them) are gone; nothing else changed."""
        removed = {self.rel(p) for p in paths}
        gone = {p for p in self.before if p not in self.after}
        expected_gone = {p for p in self.before
                         if any(p == r or p.startswith(r + os.sep) for r in removed)}
        check(gone == expected_gone, "%s: removed %s, expected %s" % (
            self.name, sorted(gone - expected_gone), sorted(expected_gone - gone)))
        added = sorted(p for p in self.after if p not in self.before)
        check(not added, "%s: new entries %s" % (self.name, added))
        changed = sorted(p for p in self.after if p in self.before and self.after[p] != self.before[p])
        check(not changed, "%s: changed entries %s" % (self.name, changed))
        missing = sorted(r for r in removed if r not in self.before)
        check(not missing, "%s: fixture lacks %s" % (self.name, missing))

    def expect_trash(self, names):
        got = sorted(base_name(n) for n in self.trash)
        check(got == sorted(names), "%s: trash %s, expected %s" % (self.name, got, sorted(names)))

    @staticmethod
    def has_key(keys, key):
        """Wine's files list only keys that hold values or have no subkeys: a key is there
        when it or any key below it is listed."""
        key = key.lower()
        return key in keys or any(k.startswith(key + "\\") for k in keys)

    def expect_keys(self, gone=(), kept=()):
        for key in gone:
            check(self.has_key(self.keys_before, key), "%s: fixture lacks key %s" % (self.name, key))
            check(not self.has_key(self.keys_after, key), "%s: key %s still there" % (self.name, key))
        for key in kept:
            check(self.has_key(self.keys_after, key), "%s: key %s was removed" % (self.name, key))

    def expect_registry_unchanged(self):
        check(self.keys_after == self.keys_before, "%s: registry keys changed: -%s +%s" % (
            self.name, sorted(self.keys_before - self.keys_after), sorted(self.keys_after - self.keys_before)))


PELLWICK_KEY = "HKEY_CURRENT_USER\\Software\\Kestov\\Pellwick\\1.00"


def pellwick_fixture(case, log=True, log_name="PELLWK.EXE", nzb_here="HKEY_CURRENT_USER",
                     nzb_elsewhere="HKEY_LOCAL_MACHINE", other_progids=False):
    """The first product installed and used: program folder, data folders, registry. The
    ".nzb" association under nzb_here starts this program; under nzb_elsewhere, another.
    With other_progids, another program has listed itself under ".nzb" too."""
    p = case.program
    if log:
        write(os.path.join(p, "install.log"),
              "Title: Pellwick Installation\r\nFile Copy: %s\\%s\r\nFile Copy: %s\\readme.txt\r\n"
              % (PROGRAM_WIN, log_name, PROGRAM_WIN))
    for name in ("pellwk.exe", "pellwk.exe.manifest", "twits.txt", "readme.txt", "a.lst", "b.lst", "log.txt",
                 "log(1).txt", "errorlog.txt", "libssl-3-x64.dll", "libcrypto-3-x64.dll", "keep.dat",
                 "Cache/sub/x.txt", "Cache/idx.pwcx", "PWNetCache/n.bin", "Plugins/a.pwplugin", "Plugins/old.dll"):
        write(os.path.join(p, name))
    d = case.docs
    for name in ("keep.txt", "Pellwick2.pwq", "Pellwick/pellwk.xml", "Pellwick/settings.xml", "Pellwick/pellwk.sch",
                 "Pellwick/q1.pwq", "Pellwick/Lists/g1.lst", "Pellwick/Lists/g2.lst", "Pellwick/Parts/a.PWT",
                 "Pellwick/Parts/a.0001.pwt", "Pellwick/Parts/info.txt", "Pellwick/Data/pellwk.hst",
                 "Pellwick/Data/pellwk.mdx", "Pellwick/Data/folders.txt", "Pellwick/Data/twits.txt",
                 "Pellwick/Data/masterlist.txt", "Pellwick/Logs/log.txt", "Pellwick/Logs/log(3).txt",
                 "Pellwick/Logs/errorlog.txt", "Pellwick/Logs/bytes.txt", "Pellwick/Cache/alt.test!!1.txt",
                 "Pellwick/Cache/pellwk.pwcx", "Pellwick/Cache/notes.txt"):
        write(d(name))
    write(case.roaming("Pellwick/Plugins/p.pwplugin"))
    write(case.local("Pellwick/thumbs.bin"))
    data = "$(MyDocuments)Pellwick\\Data\\"
    keys = {
        PELLWICK_KEY: {
            "InstallPath": PROGRAM_WIN + "\\",
            # Stored without the trailing separator: joined, never glued on.
            "QueueFolder": "$(MyDocuments)Pellwick",
            "XMLFolder": "$(MyDocuments)Pellwick\\", "ScheduleFolder": "$(MyDocuments)Pellwick\\",
            "GroupListFolder": "$(MyDocuments)Pellwick\\Lists\\", "PartsDir": "$(MyDocuments)Pellwick\\Parts\\",
            "HistoryFolder": data, "MessageIdFolder": data, "FoldersFolder": data, "TwitsFolder": data,
            "MasterListFolder": data, "LogFolder": "$(MyDocuments)Pellwick\\Logs\\",
            "CacheFolder": "$(MyDocuments)Pellwick\\Cache\\",
        },
        PELLWICK_KEY + "\\Recent": {"combosearch": "x"},
        "HKEY_LOCAL_MACHINE\\Software\\Kestov\\Pellwick\\1.00": {"InstallPath": PROGRAM_WIN + "\\"},
        "HKEY_CURRENT_USER\\Software\\Kestov\\Tunewisp\\Settings": {"Volume": "3"},
        nzb_here + "\\Software\\Classes\\.nzb": {"@": "Pellwick.nzb", "Content Type": "text/xml",
                                                   "PerceivedType": "text"},
        nzb_here + "\\Software\\Classes\\.nzb\\Pellwick.nzb": {},
        nzb_here + "\\Software\\Classes\\Pellwick.nzb\\shell\\Open\\command": {
            "@": '"%s\\pellwk.exe" "%%1"' % PROGRAM_WIN},
        nzb_elsewhere + "\\Software\\Classes\\.nzb": {"@": "Other.nzb"},
        nzb_elsewhere + "\\Software\\Classes\\Pellwick.nzb\\shell\\Open\\command": {
            "@": '"C:\\Other\\pellwk.exe" "%1"'},
    }
    if other_progids:
        keys[nzb_here + "\\Software\\Classes\\.nzb\\OpenWithProgids"] = {"Other.nzb": ""}
    case.registry(keys)


def pellwick_removed(case, group_lists_and_parts):
    p = lambda n: os.path.join(case.program, n)
    d = case.docs
    gone = [p(n) for n in ("pellwk.exe", "pellwk.exe.manifest", "twits.txt", "readme.txt", "a.lst", "b.lst",
                           "log.txt", "log(1).txt", "errorlog.txt", "libssl-3-x64.dll", "libcrypto-3-x64.dll",
                           "Cache", "PWNetCache", "Plugins")]
    gone += [d(n) for n in ("Pellwick/pellwk.xml", "Pellwick/settings.xml", "Pellwick/pellwk.sch",
                            "Pellwick/q1.pwq", "Pellwick/Data", "Pellwick/Logs", "Pellwick/Cache/alt.test!!1.txt",
                            "Pellwick/Cache/pellwk.pwcx")]
    gone += [case.roaming("Pellwick"), case.local("Pellwick")]
    if group_lists_and_parts:
        gone += [d("Pellwick/Lists"), d("Pellwick/Parts")]
    return gone


PELLWICK_KEYS_GONE = [
    "HKCU\\Software\\Kestov\\Pellwick\\1.00", "HKCU\\Software\\Kestov\\Pellwick\\1.00\\Recent",
    "HKCU\\Software\\Kestov\\Pellwick", "HKLM\\Software\\Kestov\\Pellwick\\1.00", "HKLM\\Software\\Kestov",
]
PELLWICK_KEYS_KEPT = ["HKCU\\Software\\Kestov", "HKCU\\Software\\Kestov\\Tunewisp\\Settings"]


def nzb_keys(root):
    return [root + "\\Software\\Classes\\.nzb", root + "\\Software\\Classes\\Pellwick.nzb\\shell\\Open\\command"]
QUESTIONS = ["Delete all group lists?", "Delete all parts?"]


def case_pellwick_yes(template):
    case = Case("pellwick-yes", template)
    pellwick_fixture(case, other_progids=True)
    case.begin()
    case.run("Pellwick Uninstaller", "yes", "yes")
    case.expect_questions(QUESTIONS)
    case.expect_removed(pellwick_removed(case, True))
    case.expect_trash(["Cache", "PWNetCache", "Plugins", "Pellwick", "Pellwick", "g1.lst", "g2.lst", "Lists",
                       "a.PWT", "a.0001.pwt", "info.txt", "Parts"])
    # Another program's entry keeps ".nzb", without what this program wrote there.
    classes = "HKCU\\Software\\Classes\\"
    case.expect_keys(PELLWICK_KEYS_GONE + [classes + ".nzb\\Pellwick.nzb", classes + "Pellwick.nzb"],
                     PELLWICK_KEYS_KEPT + nzb_keys("HKLM") + [classes + ".nzb\\OpenWithProgids"])
    check(registry_values(case.prefix, classes + ".nzb") == {}, "pellwick-yes: .nzb values %r left" %
          registry_values(case.prefix, classes + ".nzb"))


def case_pellwick_no(template):
    case = Case("pellwick-no", template)
    pellwick_fixture(case, nzb_here="HKEY_LOCAL_MACHINE", nzb_elsewhere="HKEY_CURRENT_USER")
    case.begin()
    case.run("Pellwick Uninstaller", "no", "no")
    case.expect_questions(QUESTIONS)
    case.expect_removed(pellwick_removed(case, False))
    case.expect_trash(["Cache", "PWNetCache", "Plugins", "Pellwick", "Pellwick"])
    case.expect_keys(PELLWICK_KEYS_GONE + nzb_keys("HKLM"), PELLWICK_KEYS_KEPT + nzb_keys("HKCU"))


def case_no_log(template):
    case = Case("no-log", template)
    pellwick_fixture(case, log=False)
    case.begin()
    case.run("Pellwick Uninstaller", "yes", "yes")
    case.expect_questions([])
    case.expect_removed([])
    case.expect_trash([])
    case.expect_registry_unchanged()


def case_log_names_absent_product(template):
    case = Case("log-names-absent", template)
    pellwick_fixture(case)
    os.unlink(os.path.join(case.program, "pellwk.exe"))
    case.begin()
    case.run("Pellwick Uninstaller", "yes", "yes")
    case.expect_questions([])
    case.expect_removed([])
    case.expect_trash([])
    case.expect_registry_unchanged()


def case_second_edition(template):
    case = Case("second-edition", template)
    p = case.program
    write(os.path.join(p, "install.log"), "File Copy: %s\\pellwk.exe\r\nFile Copy: %s\\pellwk2.exe\r\n"
          % (PROGRAM_WIN, PROGRAM_WIN))
    for name in ("pellwk2.exe", "x.pwlst", "a.lst", "log.txt", "Plugins/b.pwplugin"):
        write(os.path.join(p, name))
    for name in ("Pellwick 2/Lists/a.pwlst", "Pellwick 2/Lists/b.lst", "Pellwick 2/Logs/log.txt"):
        write(case.docs(name))
    case.registry({
        "HKEY_CURRENT_USER\\Software\\Kestov\\Pellwick 2\\Settings": {
            "GroupListFolder": "$(MyDocuments)Pellwick 2\\Lists\\", "LogFolder": "$(MyDocuments)Pellwick 2\\Logs\\"},
        "HKEY_LOCAL_MACHINE\\Software\\Kestov\\Pellwick 2": {"InstallPath": PROGRAM_WIN},
        PELLWICK_KEY: {"Left": "by the first edition"},
    })
    case.begin()
    case.run("Pellwick 2 Uninstaller", "yes", "yes")
    case.expect_questions(["Delete all group lists?"])   # no "PartsDir": no parts question
    case.expect_removed([os.path.join(p, n) for n in ("x.pwlst", "log.txt", "Plugins")] +
                        [case.docs("Pellwick 2/Lists"), case.docs("Pellwick 2/Logs")])
    case.expect_trash(["a.pwlst", "b.lst", "Lists", "Plugins"])
    case.expect_keys(["HKCU\\Software\\Kestov\\Pellwick 2", "HKCU\\Software\\Kestov\\Pellwick 2\\Settings",
                      "HKLM\\Software\\Kestov\\Pellwick 2", "HKLM\\Software\\Kestov"],
                     ["HKCU\\Software\\Kestov\\Pellwick\\1.00", "HKCU\\Software\\Kestov"])


def case_tunewisp(template):
    case = Case("tunewisp", template)
    p = case.program
    write(os.path.join(p, "install.log"), "File Copy: %s\\twisp.exe\r\n" % PROGRAM_WIN)
    for name in ("twisp.exe", "twplayer.ocx", "tw.skf", "a.twlst", "errorlog.txt"):
        write(os.path.join(p, name))
    for name in ("Tunewisp/Parts/s.pwt", "Tunewisp/Lists/r.twlst"):
        write(case.docs(name))
    write(case.roaming("Tunewisp/skin.bin"))
    write(case.local("Tunewisp/cache.bin"))
    case.registry({
        "HKEY_CURRENT_USER\\Software\\Kestov\\Tunewisp\\Settings": {
            "PartsDir": "$(MyDocuments)Tunewisp\\Parts\\", "GroupListFolder": "$(MyDocuments)Tunewisp\\Lists\\"},
    })
    case.begin()
    case.run("Tunewisp Uninstaller", "yes", "yes")
    case.expect_questions(QUESTIONS)
    case.expect_removed([os.path.join(p, n) for n in ("twplayer.ocx", "tw.skf", "a.twlst", "errorlog.txt")] +
                        [case.docs("Tunewisp"), case.roaming("Tunewisp"), case.local("Tunewisp")])
    case.expect_trash(["Tunewisp", "Tunewisp", "r.twlst", "Lists", "s.pwt", "Parts", "Tunewisp"])
    case.expect_keys(["HKCU\\Software\\Kestov\\Tunewisp", "HKCU\\Software\\Kestov"])


def case_voidmark(template):
    case = Case("voidmark", template)
    p = case.program
    write(os.path.join(p, "install.log"), "File Copy: %s\\Voidmark.dll\r\n" % PROGRAM_WIN)
    for name in ("Voidmark.dll", "log.txt", "a.lst"):
        write(os.path.join(p, name))
    case.registry({
        "HKEY_CURRENT_USER\\Software\\Kestov\\Voidmark\\Settings": {"Passes": "7"},
        "HKEY_LOCAL_MACHINE\\Software\\Kestov\\Voidmark": {"InstallPath": PROGRAM_WIN},
    })
    case.begin()
    case.run("Voidmark Uninstaller", "yes", "yes")
    case.expect_questions([])
    case.expect_removed([])   # registry only
    case.expect_trash([])
    case.expect_keys(["HKCU\\Software\\Kestov\\Voidmark", "HKCU\\Software\\Kestov",
                      "HKLM\\Software\\Kestov\\Voidmark", "HKLM\\Software\\Kestov"])


def case_planted(template):
    """Settings (and a data folder) that point where no clean-up may go: the Documents
    root, a "..", the drive root, the system folder and links out of the data folders.
    Everything there stays; the program folder is still cleaned."""
    case = Case("planted", template)
    pellwick_fixture(case)
    d = case.docs
    for name in ("log.txt", "errorlog.txt", "a!!b.txt", "pellwk.pwcx"):
        write(d(name))
    write(os.path.join(case.drive_c, "x.pwt"))
    write(os.path.join(case.drive_c, "windows/pellwk.hst"))
    write(os.path.join(case.drive_c, "precious/g.lst"))
    write(os.path.join(case.drive_c, "precious2/data.bin"))
    shutil.rmtree(d("Pellwick/Lists"))
    os.symlink(os.path.join(case.drive_c, "precious"), d("Pellwick/Lists"))
    os.symlink(os.path.join(case.drive_c, "precious2"), case.roaming("Pellwick/Link"))
    case.registry({PELLWICK_KEY: {
        "LogFolder": "$(MyDocuments)", "CacheFolder": "$(MyDocuments)Pellwick\\..\\", "PartsDir": "C:\\",
        "HistoryFolder": "C:\\windows\\"}})
    case.begin()
    case.run("Pellwick Uninstaller", "yes", "yes")
    case.expect_questions(QUESTIONS)
    kept = [d(n) for n in ("log.txt", "errorlog.txt", "a!!b.txt", "pellwk.pwcx", "keep.txt", "Pellwick2.pwq",
                           "Pellwick/Logs/log.txt", "Pellwick/Cache/notes.txt", "Pellwick/Data/pellwk.hst")]
    kept += [os.path.join(case.drive_c, n) for n in ("x.pwt", "precious/g.lst", "precious2/data.bin")]
    kept += [case.roaming("Pellwick/Plugins/p.pwplugin")]
    for path in kept:
        check(case.rel(path) in case.after, "planted: %s was removed" % case.rel(path))
    check(os.path.exists(os.path.join(case.drive_c, "windows/pellwk.hst")), "planted: windows\\pellwk.hst removed")
    for name in ("pellwk.exe", "a.lst", "Plugins"):
        check(case.rel(os.path.join(case.program, name)) not in case.after, "planted: %s stayed" % name)
    check(case.rel(d("Pellwick/pellwk.xml")) not in case.after, "planted: pellwk.xml stayed")


CASES = [case_pellwick_yes, case_pellwick_no, case_no_log, case_log_names_absent_product, case_second_edition,
         case_tunewisp, case_voidmark, case_planted]


def main():
    os.makedirs(WORK, exist_ok=True)
    display = start_display()
    try:
        template = make_template()
        for case in CASES:
            name = case.__name__[len("case_"):]
            if ONLY and name not in ONLY:
                continue
            print("case " + name, flush=True)
            failed_before = len(FAILURES)
            case(template)
            # A passed case's prefix copy goes; a failed one stays for a look.
            if len(FAILURES) == failed_before:
                for root in CASE_ROOTS:
                    shutil.rmtree(root, ignore_errors=True)
            del CASE_ROOTS[:]
    finally:
        for env in SERVERS:
            if os.path.isdir(env["WINEPREFIX"]):
                stop_server(env)
        if display:
            stop_display(display)
    shutil.rmtree(os.path.join(WORK, "template"), ignore_errors=True)
    shutil.rmtree(os.path.join(WORK, "template-home"), ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all cases passed; screenshots in " + SHOTS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
