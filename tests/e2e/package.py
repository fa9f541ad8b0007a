#!/usr/bin/env python3
"""The Debian package, as `make package` builds it.

CPack builds brainwick_VERSION_ARCH.deb from the build folder into a
throwaway folder: it holds the program, desktop entry, icon, AppStream data,
readme, copyright, changelog, samples and both systemd user units under
/usr, the units naming /usr/bin/brainwick; its dependencies were computed
from the shared libraries; lintian reports no error. The package is then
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


def check_lintian(deb):
    r = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True, text=True, timeout=600)
    errors = [line for line in (r.stdout + r.stderr).splitlines() if line.startswith("E:")]
    if errors:
        raise Failure("lintian reports errors:\n" + "\n".join(errors))
    for line in (r.stdout + r.stderr).splitlines():
        print("lintian: " + line)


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
    args = p.parse_args()

    missing = [t for t in (args.cpack, "dpkg", "dpkg-deb", "dpkg-shlibdeps", "lintian") if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    workdir = tempfile.mkdtemp(prefix="brainwick-package-")
    try:
        deb = build_package(args, os.path.join(workdir, "out"))
        check_control_and_contents(deb, args)
        check_lintian(deb)
        root = os.path.join(workdir, "root")
        os.makedirs(root)
        by_dpkg = install_into(root, deb)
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
