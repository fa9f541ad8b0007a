#!/usr/bin/env python3
"""The Debian package, as `make package` builds it.

CPack builds brainwick_VERSION_ARCH.deb from the build folder into a
throwaway folder: it holds the program, its manual page, desktop entry,
icon, AppStream data, readme, copyright, changelog, samples and both systemd
user units under /usr, the units naming /usr/bin/brainwick; its
dependencies were computed from the shared libraries. `lintian --pedantic`
reports no error, warning or pedantic tag but those named in ALLOWED with
their reason, and none of the hardening it checks is missing; the program
imports the stack protector's and the checked copies' functions, and its
manual page lists every option of --help. `make package` installs only the
build's Debian packages (scripts/bootstrap build), a subset of what `make
test` installs. The package is then
installed into a throwaway root with `dpkg --root` (as root; `dpkg -x`
otherwise, where dpkg cannot give files to root), the program in it answers
--help and --version and seeds a per-user folder from the package's samples,
and the package is removed again.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from install import APP_ID, SEEDED, Failure, data_files, files_under, start_and_stop  # noqa: E402

SKIP = 77
CONTENTS = sorted([
    "usr/bin/brainwick",
    "usr/share/man/man1/brainwick.1.gz",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/doc/brainwick/readme.txt",
    "usr/share/doc/brainwick/copyright",
    "usr/share/doc/brainwick/changelog.gz",
    "usr/share/brainwick/samples/readme.txt",
    "usr/share/brainwick/samples/config.ini",
    "usr/share/brainwick/samples/commands.ini",
    "usr/share/brainwick/samples/awards.ini",
    "usr/share/brainwick/samples/questions/trivia.dat",
    "usr/share/brainwick/samples/questions/mixed.dat",
    "usr/lib/systemd/user/brainwick.service",
    "usr/lib/systemd/user/brainwick@.service",
])
# lintian's tags that may stay, each with the reason. Errors, warnings and
# pedantic tags fail the test unless they are here; so do the hardening
# tags, at any level.
ALLOWED = {
    # Info: lintian counts only functions such as read() and printf(), and
    # leaves out memcpy() and memset() for their false alarms. The one such
    # call of the program reads one byte into a one-byte buffer (the signal
    # pipe), which the compiler proves safe and so does not check; the
    # checked copies the program has are __memcpy_chk and __memset_chk,
    # which check_hardening() finds.
    "hardening-no-fortify-functions": "only unchecked calls lintian counts are proven in bounds",
}
HARDENING = ("hardening-no-bindnow", "hardening-no-fortify-functions", "hardening-no-pie", "hardening-no-relro")
# Packages of `scripts/bootstrap build` that a test-only tool would betray.
TEST_ONLY = {"chromium", "clang", "xvfb", "lintian", "googletest", "gnome-keyring", "libbenchmark-dev"}
# What the program links, as dpkg-shlibdeps names it on Debian 12.
LINKED = ["libc6", "libqt6core6", "libqt6gui6", "libqt6network6", "libqt6widgets6", "libqt6keychain1"]


def run(argv, what, **kw):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=600, **kw)
    if r.returncode != 0:
        raise Failure(f"{what} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout


def build_package(args, out):
    run([args.cpack, "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", out],
        "cpack", cwd=args.build)
    arch = run(["dpkg", "--print-architecture"], "dpkg --print-architecture").strip()
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    expected = f"brainwick_{args.version}_{arch}.deb"
    if debs != [expected]:
        raise Failure(f"expected {expected} from cpack, found {debs}")
    return os.path.join(out, expected)


def check_control_and_contents(deb, args):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Description"):
        fields[name] = run(["dpkg-deb", "--field", deb, name], f"dpkg-deb --field {name}").strip()
    if fields["Package"] != "brainwick" or fields["Version"] != args.version:
        raise Failure(f"package and version: {fields['Package']} {fields['Version']}")
    depends = {re.split(r"[ (]", d.strip())[0] for alt in fields["Depends"].split(",") for d in alt.split("|")}
    missing = [lib for lib in LINKED if lib not in depends]
    if missing:
        raise Failure(f"Depends lacks {missing}: {fields['Depends']}")

    listing = run(["dpkg-deb", "--contents", deb], "dpkg-deb --contents")
    files = []
    for line in listing.splitlines():
        mode, owner, path = line.split()[0], line.split()[1], line.split(None, 5)[5]
        if owner != "root/root":
            raise Failure(f"{path} is owned by {owner}, not root/root")
        if not mode.startswith("d"):
            files.append(os.path.normpath(path))
    if sorted(files) != CONTENTS:
        raise Failure(f"the package holds:\n  {sorted(files)}\nexpected:\n  {CONTENTS}")


def check_lintian(deb, hardened=True):
    r = subprocess.run(["lintian", "--pedantic", "--display-info", "--tag-display-limit", "0", deb],
                       capture_output=True, text=True, timeout=600)
    bad = []
    for line in (r.stdout + r.stderr).splitlines():
        m = re.match(r"([EWPIX]): brainwick(?: \w+)?: (\S+)", line)
        if not m:
            continue
        level, tag = m.groups()
        if tag in ALLOWED:
            print(f"lintian (allowed: {ALLOWED[tag]}): {line}")
        elif tag in HARDENING and not hardened:
            print("lintian (an unhardened build): " + line)
        elif level in "EWP" or tag in HARDENING:
            bad.append(line)
        else:
            print("lintian: " + line)
    if bad:
        raise Failure("lintian --pedantic reports:\n" + "\n".join(bad))


def check_hardening(program):
    """What lintian cannot see: the stack protector, and calls the compiler
    checks (fortified); a stripped program still imports them."""
    imported = run(["readelf", "--wide", "--dyn-syms", program], "readelf --dyn-syms")
    names = set(re.findall(r" UND (\w+)", imported))
    if "__stack_chk_fail" not in names:
        raise Failure("the program was built without the stack protector")
    checked = sorted(n for n in names if n.endswith("_chk") and n != "__stack_chk_fail")
    if not checked:
        raise Failure("the program has no checked (fortified) call at all")


def check_manual_page(root, exe, env):
    """Every option of --help is on the page, as man shows it."""
    if shutil.which("man") is None:
        return
    page = os.path.join(root, "usr", "share", "man", "man1", "brainwick.1.gz")
    r = subprocess.run(["man", "--warnings", "-l", page], env={**env, "MANWIDTH": "200"},
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or r.stderr:
        raise Failure(f"man -l {page}: exit {r.returncode}, {r.stderr}")
    shown = r.stdout
    help_text = subprocess.run([exe, "--help"], env=env, capture_output=True, text=True, timeout=60).stdout
    options = re.findall(r"^  (?:-\w, )?(--[\w-]+)", help_text, re.M)
    missing = [o for o in options if not re.search(r"^\s+(?:-\w, )?" + re.escape(o) + r"\b", shown, re.M)]
    if not options or missing:
        raise Failure(f"the manual page lacks {missing} of {options}:\n{shown}")


def bootstrap_list(source, mode):
    out = run([os.path.join(source, "scripts", "bootstrap"), "--list", mode], f"scripts/bootstrap --list {mode}")
    return set(out.split())


def check_bootstrap(source):
    """`make package` asks for the build's packages, and every other front
    door for all of them, which hold the build's."""
    build, everything = bootstrap_list(source, "build"), bootstrap_list(source, "all")
    if not build or not build < everything:
        raise Failure(f"the build's packages {sorted(build)} are not a part of all {sorted(everything)}")
    if build & TEST_ONLY:
        raise Failure(f"scripts/bootstrap build installs what only the tests need: {sorted(build & TEST_ONLY)}")
    if not TEST_ONLY <= everything:
        raise Failure(f"scripts/bootstrap no longer installs {sorted(TEST_ONLY - everything)}")
    for target, mode in (("package", "build"), ("test", ""), ("run", ""), ("check", ""), ("fuzz-build", "")):
        shown = run(["make", "-n", "-C", source, target], f"make -n {target}")
        first = next((line for line in shown.splitlines() if "scripts/bootstrap" in line), "")
        if first.split("scripts/bootstrap")[-1].strip() != mode:
            raise Failure(f"make {target} runs {first!r}, not scripts/bootstrap {mode}".rstrip())


def install_into(root, deb):
    """dpkg --root as root; elsewhere dpkg -x, dpkg having no right to make
    the files root's."""
    if os.geteuid() != 0:
        run(["dpkg", "-x", deb, root], "dpkg -x")
        return False
    admin = os.path.join(root, "var", "lib", "dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    os.makedirs(os.path.join(root, "var", "log"))
    # The throwaway root holds no Qt: what the program links comes from
    # this machine, and the root only needs the package itself.
    run(["dpkg", f"--root={root}", "--force-depends", "--force-script-chrootless", "--install", deb],
        "dpkg --root --install")
    status = run(["dpkg-query", f"--root={root}", "--show", "--showformat=${Status}", "brainwick"], "dpkg-query")
    if status != "install ok installed":
        raise Failure(f"dpkg --root left the package as {status!r}")
    return True


def check_program(root, version, workdir):
    exe = os.path.join(root, "usr", "bin", "brainwick")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "LANG": "C.UTF-8"}
    r = subprocess.run([exe, "--help"], env=env, capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or not r.stdout.startswith("Usage: brainwick [options]\n"):
        raise Failure(f"--help from the package: exit {r.returncode}, {r.stdout!r} {r.stderr!r}")
    r = subprocess.run([exe, "--version"], env=env, capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or r.stdout != f"brainwick {version}\n":
        raise Failure(f"--version from the package: exit {r.returncode}, {r.stdout!r}")
    # An installed copy: its samples come from the package's own folder.
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    start_and_stop(exe, home, as_nobody=False)
    data = os.path.join(home, ".local", "share", "brainwick")
    if data_files(data) != sorted(SEEDED):
        raise Failure(f"the packaged program seeded {data_files(data)}, expected {sorted(SEEDED)}")
    check_manual_page(root, exe, env)
    for unit in ("brainwick.service", "brainwick@.service"):
        text = open(os.path.join(root, "usr", "lib", "systemd", "user", unit), encoding="utf-8").read()
        if "\nExecStart=/usr/bin/brainwick --headless --connect " not in text:
            raise Failure(f"{unit} in the package does not start /usr/bin/brainwick")


def remove_from(root, by_dpkg):
    if not by_dpkg:
        shutil.rmtree(os.path.join(root, "usr"))
        return
    run(["dpkg", f"--root={root}", "--force-script-chrootless", "--remove", "brainwick"], "dpkg --root --remove")
    left = [f for f in files_under(root) if f.startswith("usr/")]
    if left:
        raise Failure(f"removing the package left {left}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True, help="the build folder to package")
    p.add_argument("--cpack", default="cpack")
    p.add_argument("--version", required=True)
    p.add_argument("--source", required=True, help="the source tree (its scripts/bootstrap and Makefile)")
    p.add_argument("--unhardened", action="store_true",
                   help="a build without hardening (the sanitizers'): its hardening is not checked")
    args = p.parse_args()

    missing = [t for t in (args.cpack, "dpkg", "dpkg-deb", "dpkg-shlibdeps", "lintian", "readelf", "make")
               if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    workdir = tempfile.mkdtemp(prefix="brainwick-package-")
    try:
        deb = build_package(args, os.path.join(workdir, "out"))
        check_control_and_contents(deb, args)
        check_lintian(deb, hardened=not args.unhardened)
        check_bootstrap(args.source)
        root = os.path.join(workdir, "root")
        os.makedirs(root)
        by_dpkg = install_into(root, deb)
        if not args.unhardened:
            check_hardening(os.path.join(root, "usr", "bin", "brainwick"))
        check_program(root, args.version, workdir)
        remove_from(root, by_dpkg)
        print(f"PASS ({'dpkg --root' if by_dpkg else 'dpkg -x'})")
        return 0
    except Failure as f:
        print(f"FAIL: {f}")
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
