#!/usr/bin/env python3
"""The Debian packages built from the build tree, installed into a temporary
root with dpkg --root, checked from there:
  - both packages build, lintian finds no error in them (when installed);
  - the installed mbtool runs (--version), finding its libraries by RPATH;
  - its first start fills the user's folder from /usr/share/corvane, never
    taking the (writable, as root) installed bin/ as its program folder;
  - the monitor loads the plug-in libraries from /usr/lib/corvane;
  - every library an installed ELF file names (NEEDED) comes from a package
    in corvane's Depends, every further library ldd loads from a package
    those depend on, and the suite's own from the package itself.
Needs root (dpkg --root); exits 77 (skipped) otherwise.
usage: install_test.py BUILD_DIR"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def build_packages(build, out):
    result = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("cpack failed:\n" + result.stdout + result.stderr)
    debs = {run("dpkg-deb", "-f", os.path.join(out, f), "Package").strip(): os.path.join(out, f)
            for f in os.listdir(out) if f.endswith(".deb")}
    if set(debs) != {"corvane", "corvane-doc"}:
        fail(f"expected the packages corvane and corvane-doc, got {sorted(debs)}")
    return debs


def lint(debs):
    if not shutil.which("lintian"):
        print("note: lintian is not installed; the packages were not linted")
        return
    result = subprocess.run(["lintian", "--fail-on", "error", *debs.values()], capture_output=True, text=True)
    print(result.stdout, end="")
    if result.returncode != 0:
        fail("lintian reports errors")


def libraries_of(program):
    """The library paths ldd shows for a program (none for a static one)."""
    result = subprocess.run(["ldd", program], capture_output=True, text=True)
    return re.findall(r"(/\S+) \(0x", result.stdout) if result.returncode == 0 else []


def install(debs, root):
    # An empty dpkg database, and the little a maintainer script needs in
    # the chroot dpkg runs it in (sh, ldconfig and what they load).
    admin = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers", "alternatives"):
        os.makedirs(os.path.join(admin, folder))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    for folder in ("etc", "var/log", "tmp"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for tool in ("/bin/sh", "/sbin/ldconfig"):
        for path in [tool] + libraries_of(os.path.realpath(tool)):
            target = os.path.join(root, path.lstrip("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.realpath(path), target)
    env = dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin")
    result = subprocess.run(["dpkg", f"--root={root}", "--force-depends", "-i", *debs.values()],
                            capture_output=True, text=True, env=env)
    if result.returncode != 0:
        fail("dpkg -i failed:\n" + result.stdout + result.stderr)
    status = run("dpkg-query", f"--admindir={root}/var/lib/dpkg", "-W", "-f=${Package} ${Status}\n")
    for package in debs:
        if f"{package} install ok installed" not in status:
            fail(f"{package} is not installed and configured:\n{status}")


def first_start(root, work, version):
    mbtool = os.path.join(root, "usr/bin/mbtool")
    shown = run(mbtool, "--version").strip()
    if shown != f"mbtool {version}":
        fail(f"mbtool --version printed {shown!r}, expected 'mbtool {version}'")
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k != "CORVANE_HOME"}
    env["HOME"] = home
    run(mbtool, "settings", env=env)
    user = os.path.join(home, ".local/share/corvane")
    for name in ("icon.dat", "Snmp.oid", "demo.mbd", "icon/Router.ico", "guide/index.html"):
        if not os.path.isfile(os.path.join(user, name)):
            fail(f"the first start did not copy {name} into {user}")
    if os.stat(user).st_mode & 0o777 != 0o700:
        fail(f"{user} is not the user's alone")
    if os.path.exists(os.path.join(root, "usr/bin/Config.ini")):
        fail("the installed bin/ was taken as the program folder")
    return env, user


def plugins_load(root, env, user):
    """The monitor loads the alarm module, Kestrel and Gannet from lib/corvane/
    (the program folder holds none of them)."""
    with open(os.path.join(user, "Config.ini"), "a") as f:
        f.write("[SMS]\r\nCOM=/nonexistent/ttyCorvaneTest\r\n")  # no modem line is touched
    mbtool = os.path.join(root, "usr/bin/mbtool")
    monitor = subprocess.Popen([mbtool, "monitor", os.path.join(user, "demo.mbd"), "--quiet"],
                               env=dict(env, LD_DEBUG="files"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        monitor.wait(timeout=3)
    except subprocess.TimeoutExpired:
        monitor.send_signal(signal.SIGINT)
    _, trace = monitor.communicate(timeout=30)
    loaded = set(re.findall(r"calling init: (\S+)", trace))
    for name in ("libtocsin.so", "libkestrel.so", "libgannet.so"):
        if os.path.join(root, "usr/lib/corvane", name) not in loaded:
            fail(f"mbtool monitor did not load {name} from the installed lib/corvane/; loaded: {sorted(loaded)}")


def installed_elf_files(root):
    for folder, _, files in os.walk(os.path.join(root, "usr")):
        for name in files:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def host_packages():
    """Installed packages: name -> (alternatives lists of Depends and Pre-Depends), and who provides what."""
    text = run("dpkg-query", "-W", "-f=${Package}\t${Provides}\t${Depends}, ${Pre-Depends}\n")
    depends, provides = {}, {}
    for line in text.splitlines():
        name, provided, deps = line.split("\t")
        depends[name] = parse_depends(deps)
        for p in parse_depends(provided):
            provides.setdefault(p[0], set()).add(name)
    return depends, provides


def parse_depends(field):
    """'a (>= 1), b | c:any' -> [['a'], ['b', 'c']]"""
    groups = []
    for group in field.split(","):
        names = [re.sub(r"[ (:].*", "", alt.strip()) for alt in group.split("|")]
        names = [n for n in names if n]
        if names:
            groups.append(names)
    return groups


def closure(start, depends, provides):
    seen, todo = set(), list(start)
    while todo:
        name = todo.pop()
        for real in ({name} | provides.get(name, set())):
            if real in seen or real not in depends:
                continue
            seen.add(real)
            for group in depends[real]:
                todo.extend(group)
    return seen


def owner_of(path, cache):
    """The host package holding a library path (merged /usr: either spelling)."""
    if path not in cache:
        cache[path] = None
        candidates = {path, os.path.realpath(path)}
        for p in list(candidates):
            if p.startswith("/usr/lib/"):
                candidates.add(p[len("/usr"):])
            elif p.startswith("/lib"):
                candidates.add("/usr" + p)
        for p in candidates:
            result = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
            if result.returncode == 0:
                cache[path] = result.stdout.split(":")[0].split(",")[0].strip()
                break
    return cache[path]


def check_libraries(root, debs):
    field = run("dpkg-deb", "-f", debs["corvane"], "Depends")
    direct = {alt for group in parse_depends(field) for alt in group}
    depends, provides = host_packages()
    allowed = closure(direct, depends, provides)
    cache, problems = {}, []
    for elf in installed_elf_files(root):
        needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", run("readelf", "-d", elf)))
        for line in run("ldd", elf).splitlines():
            m = re.match(r"\s*(\S+) => (\S+)", line) or re.match(r"\s*((/\S+)) \(0x", line)
            if not m:
                continue
            name, path = m.group(1), m.group(2)
            where = os.path.relpath(elf, root)
            if path == "not":
                problems.append(f"{where}: {name} not found")
                continue
            if path.startswith(root + "/"):
                continue  # the suite's own, in the package
            package = owner_of(path, cache)
            if package is None:
                problems.append(f"{where}: {path} belongs to no package")
            elif os.path.basename(name) in needed and package not in direct:
                problems.append(f"{where}: needs {name} from {package}, which Depends does not name")
            elif package not in allowed:
                problems.append(f"{where}: loads {path} from {package}, outside what Depends brings")
    if problems:
        fail("libraries not covered by Depends (" + field.strip() + "):\n  " + "\n  ".join(problems))
    print("Depends:", field.strip())


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("SKIP: dpkg --root installs only as root")
        return SKIP
    for tool in ("cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "readelf", "ldd"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (scripts/setup installs it)")
            return SKIP
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="corvane-package-") as work:
        os.chmod(work, 0o755)  # the installed lib/corvane/ is trusted only below folders root alone can change
        debs = build_packages(build, os.path.join(work, "out"))
        lint(debs)
        root = os.path.join(work, "root")
        install(debs, root)
        version = run("dpkg-deb", "-f", debs["corvane"], "Version").strip().rsplit("-", 1)[0]
        env, user = first_start(root, work, version)
        plugins_load(root, env, user)
        check_libraries(root, debs)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
