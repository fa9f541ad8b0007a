#!/usr/bin/env python3
"""Installing like a desktop program.

`cmake --install` into a throwaway prefix puts exactly the program, its
manual page, desktop entry, icon, AppStream data, readme, samples and
systemd user units in the standard places, and the desktop entry and the
AppStream data validate. The installed program, started where it cannot write its own
folder, fills the per-user data folder from the samples on its first start;
a second start changes nothing there, not even a file the operator edited in
between. Installing again into a prefix whose shared data folder is the
per-user folder (PREFIX=$HOME/.local) leaves the operator's files alone. A
--dir folder gets every sample it lacks at each start, and a sample that
cannot be copied gets one line while the start goes on.

The units: for PREFIX=$HOME/.local they land in share/systemd/user, for
/usr/local (staged with DESTDIR) and any other prefix, $HOME itself
included, in lib/systemd/user, and in the folder the operator names (as
`make install UNITDIR=...` does) whatever the prefix. The install says
where they went, and says so too when the user's service manager does not
search that folder, exactly when `systemd-analyze --user unit-paths`
leaves it out. ExecStart names the installed program (escaped for systemd,
which the throwaway folder's blank and percent sign put to the test), exit
codes 2, 3 and 4 stop the restarts, and `systemd-analyze --user verify`
passes. The install manifest lists every installed file where it is
installed, never where DESTDIR staged it.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.
"""
import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
APP_ID = "invalid.brainwick.Brainwick"
INSTALLED = sorted([
    "bin/brainwick",
    "share/man/man1/brainwick.1.gz",
    f"share/applications/{APP_ID}.desktop",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/doc/brainwick/readme.txt",
    "share/brainwick/samples/readme.txt",
    "share/brainwick/samples/config.ini",
    "share/brainwick/samples/commands.ini",
    "share/brainwick/samples/awards.ini",
    "share/brainwick/samples/questions/trivia.dat",
    "share/brainwick/samples/questions/mixed.dat",
    "lib/systemd/user/brainwick.service",
    "lib/systemd/user/brainwick@.service",
])
UNITS = ["brainwick.service", "brainwick@.service"]
# What the per-user folder starts with, and where each comes from.
SEEDED = {
    "readme.txt": "readme.txt",
    "config.ini": "data/sample/config.ini",
    "commands.ini": "data/sample/commands.ini",
    "awards.ini": "data/sample/awards.ini",
    "questions/trivia.dat": "data/sample/questions/trivia.dat",
    "questions/mixed.dat": "data/sample/questions/mixed.dat",
}
TEMPLATES = ["Connect", "Start", "Stop", "Score", "Question", "Hint", "TimeUp", "UserAnswer", "Ban", "Kick",
             "Whois", "AwardScore", "AwardRow", "Top", "TopWeek", "TopMonth", "Stats", "Skip", "Report",
             "NoSet"]
NOBODY = 65534


class Failure(Exception):
    pass


def files_under(root):
    found = []
    for dirpath, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(dirpath, n), root) for n in names]
    return sorted(found)


def data_files(root):
    """The files of a program folder but its chat log files, which every start adds to."""
    return [name for name in files_under(root) if not name.startswith("logs/")]


def snapshot(root):
    """Every file's bytes and modification time, the chat log files left out."""
    result = {}
    for name in data_files(root):
        path = os.path.join(root, name)
        result[name] = (open(path, "rb").read(), os.stat(path).st_mtime_ns)
    return result


def run_tool(argv, what, env=None):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=120, env=env)
    if r.returncode != 0:
        raise Failure(f"{what} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout + r.stderr


def install(args, prefix, home, destdir=None, unit_dir=None):
    """cmake --install as a user whose home is `home`, staged under `destdir`;
    with `unit_dir`, the install script run as `make install UNITDIR=...`
    runs it. Returns what the install printed."""
    env = dict(os.environ, HOME=home)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    if unit_dir is None:
        argv = [args.cmake, "--install", args.build, "--prefix", prefix]
    else:
        argv = [args.cmake, f"-DBRAINWICK_UNIT_DIR={unit_dir}", f"-DCMAKE_INSTALL_PREFIX={prefix}",
                "-P", os.path.join(args.build, "cmake_install.cmake")]
    return run_tool(argv, f"installing into {prefix}", env)


def check_manifest(args, prefix, installed):
    """install_manifest.txt of the last install: the files `installed` (paths
    under the prefix) where they are installed."""
    with open(os.path.join(args.build, "install_manifest.txt"), encoding="utf-8") as f:
        listed = sorted(f.read().splitlines())
    expected = sorted(os.path.join(prefix, name) for name in installed)
    if listed != expected:
        raise Failure(f"install_manifest.txt lists:\n  {listed}\nexpected:\n  {expected}")


def start_and_stop(exe, home, as_nobody, extra=()):
    """Starts the installed program without a display, waits for its first
    log line and ends it with SIGTERM. Returns what it wrote on stdout."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
    argv = [exe, "--headless", *extra]
    if as_nobody:
        argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--", *argv]
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)
    try:
        deadline = time.monotonic() + 30
        line = ""
        out = []
        while "Brainwick engaged." not in line:
            line = proc.stdout.readline()
            out.append(line)
            if not line or time.monotonic() > deadline:
                proc.kill()
                raise Failure(f"the installed program did not start (exit {proc.wait()}): {proc.stderr.read()}")
        proc.send_signal(signal.SIGTERM)
        out.append(proc.stdout.read())
        code = proc.wait(timeout=15)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if code != 0:
        raise Failure(f"the installed program ended with {code} on SIGTERM: {proc.stderr.read()}")
    return "".join(out)


def check_first_and_second_start(prefix, source, home, as_nobody):
    exe = os.path.join(prefix, "bin", "brainwick")
    data = os.path.join(home, ".local", "share", "brainwick")
    start_and_stop(exe, home, as_nobody)
    if files_under(os.path.join(prefix, "bin")) != ["brainwick"]:
        raise Failure(f"the program wrote into its own folder: {files_under(os.path.join(prefix, 'bin'))}")
    if data_files(data) != sorted(SEEDED):
        raise Failure(f"the per-user folder {data} holds {data_files(data)}, expected {sorted(SEEDED)}")
    logs = [n for n in files_under(data) if n.startswith("logs/")]
    if len(logs) != 1 or "] Brainwick engaged.\n" not in open(os.path.join(data, logs[0]), encoding="utf-8").read():
        raise Failure(f"the chat log did not reach a log file of the per-user folder: {logs}")
    for name, origin in SEEDED.items():
        seeded = open(os.path.join(data, name), "rb").read()
        if seeded != open(os.path.join(source, origin), "rb").read().replace(b"\r\n", b"\n"):
            raise Failure(f"{name} in the per-user folder is not the sample {origin}")
        if b"\r" in seeded:
            raise Failure(f"{name} in the per-user folder has CR LF line ends, not this system's LF")
    config = open(os.path.join(data, "config.ini"), encoding="utf-8").read()
    missing = [k for k in TEMPLATES if f"\n{k}=" not in config or f"\n{k}=\r" in config]
    if missing:
        raise Failure(f"the sample config.ini leaves templates empty or out: {missing}")

    # The operator's own edit must survive the next start, like every file.
    with open(os.path.join(data, "config.ini"), "ab") as f:
        f.write(b"; edited by the operator\r\n")
    before = snapshot(data)
    time.sleep(0.05)  # a rewrite would show in the modification time
    start_and_stop(exe, home, as_nobody)
    if snapshot(data) != before:
        raise Failure("the second start changed the per-user folder")


def check_user_prefix_installed_twice(args, workdir):
    """PREFIX=$HOME/.local: the shared data folder is the per-user folder."""
    home = os.path.join(workdir, "userhome")
    prefix = os.path.join(home, ".local")
    said = install(args, prefix, home)
    exe = os.path.join(prefix, "bin", "brainwick")
    check_units(prefix, home, "share/systemd/user", exe, said)
    start_and_stop(exe, home, as_nobody=False)
    data = os.path.join(prefix, "share", "brainwick")
    edited = os.path.join(data, "questions", "trivia.dat")
    if not os.path.isfile(edited):
        raise Failure(f"the first start did not seed {data}: {files_under(data)}")
    open(edited, "wb").write(b"[Questions]\r\nQuestions=1\r\nQuestion1=Mine?\r\nAnswer1=Yes\r\n")
    mine = snapshot(data)
    install(args, prefix, home)
    after = snapshot(data)
    lost = [name for name in mine if not name.startswith("samples/") and after.get(name) != mine[name]]
    if lost:
        raise Failure(f"installing again changed the operator's files: {lost}")

    # --dir: a new folder gets the samples; one with a config.ini of its
    # own gets every other sample, its config.ini untouched.
    new = os.path.join(workdir, "newdir")
    start_and_stop(exe, home, as_nobody=False, extra=["--dir", new])
    if data_files(new) != sorted(SEEDED):
        raise Failure(f"a new --dir folder holds {files_under(new)}, expected {sorted(SEEDED)}")
    own = os.path.join(workdir, "owndir")
    os.makedirs(own)
    mine = b"[BotSettings]\r\nUsername=Mine\r\n"
    open(os.path.join(own, "config.ini"), "wb").write(mine)
    start_and_stop(exe, home, as_nobody=False, extra=["--dir", own])
    if data_files(own) != sorted(SEEDED) or open(os.path.join(own, "config.ini"), "rb").read() != mine:
        raise Failure(f"a --dir folder with its own config.ini holds {data_files(own)}, expected every sample "
                      "and its config.ini as it was")


def check_sample_that_cannot_be_copied(exe, workdir, as_root):
    """A read-only questions/ folder: one line names each sample set, the start goes on."""
    folder = os.path.join(workdir, "rodir")
    questions = os.path.join(folder, "questions")
    os.makedirs(questions)
    home = os.path.join(workdir, "rohome")
    os.makedirs(home)
    if as_root:
        os.chown(folder, NOBODY, NOBODY)
        os.chown(home, NOBODY, NOBODY)
    os.chmod(questions, 0o555)
    try:
        out = start_and_stop(exe, home, as_nobody=as_root, extra=["--dir", folder])
    finally:
        os.chmod(questions, 0o755)
    said = [line for line in out.splitlines() if "Cannot copy the sample" in line]
    sets = sorted(n for n in SEEDED if n.startswith("questions/"))
    if len(said) != len(sets) or any(s not in " ".join(said) for s in sets) or any(folder not in s for s in said):
        raise Failure(f"samples that cannot be copied: expected one line naming each of {sets}, got:\n{out}")
    if data_files(folder) != sorted(n for n in SEEDED if n not in sets):
        raise Failure(f"the other samples were not placed beside the read-only folder: {data_files(folder)}")


def unit_exec(text, unit):
    lines = [line for line in text.splitlines() if line.startswith("ExecStart=")]
    if len(lines) != 1:
        raise Failure(f"{unit}: expected one ExecStart line, found {lines}")
    return lines[0][len("ExecStart="):]


def check_units(prefix, home, unit_dir, exe, said, root=None, searched=True):
    """The installed units of one prefix, naming the installed program,
    whether the user's service manager finds them, and what the install
    (which printed `said`) told of their place. `unit_dir`: relative to the
    prefix, or absolute. `root`: the DESTDIR the files were staged in."""
    stage = root or ""
    installed = os.path.join(prefix, unit_dir)
    folder = stage + installed
    told = f"-- The systemd user units are in {installed}" + (f" (staged under {root})" if root else "")
    if told not in said.splitlines():
        raise Failure(f"the install did not say where the units went ({told!r}):\n{said}")
    warned = "-- The user's systemd does not look for units there:" in said
    if warned == searched:
        raise Failure(f"the install {'warned' if warned else 'did not warn'} that {installed} is not searched:\n"
                      f"{said}")
    found = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if found != UNITS:
        raise Failure(f"expected the units {UNITS} in {folder}, found {found}")
    for unit in UNITS:
        text = open(os.path.join(folder, unit), encoding="utf-8").read()
        if "\nRestartPreventExitStatus=2 3 4\n" not in text:
            raise Failure(f"{unit} would restart a bot that exit code 2, 3 or 4 says cannot go on")
        # systemd's own quoting, which shlex shares for these paths, and its
        # "%%" for a percent sign.
        words = shlex.split(unit_exec(text, unit))
        program = words[0].replace("%%", "%")
        if program != exe:
            raise Failure(f"{unit}: ExecStart runs {program!r}, expected the installed {exe!r}")
        # What the bot says of the password names the file the credential
        # is copied from.
        source = [line.split(":", 1)[1] for line in text.splitlines() if line.startswith("LoadCredential=password:")]
        origin = words[words.index("--password-file-origin") + 1] if "--password-file-origin" in words else None
        if len(source) != 1 or origin != source[0]:
            raise Failure(f"{unit}: --password-file-origin {origin!r} is not the credential's source {source}")
    if shutil.which("systemd-analyze") is None:
        print("note: systemd-analyze is missing; the units are not verified by systemd")
        return
    runtime = tempfile.mkdtemp(prefix="brainwick-runtime-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": runtime}
    r = subprocess.run(["systemd-analyze", "--user", "unit-paths"], env=env, capture_output=True, text=True,
                       timeout=60)
    if (installed in r.stdout.splitlines()) != searched:
        raise Failure(f"the user's service manager {'does not search' if searched else 'searches'} {installed}:\n"
                      f"{r.stdout}")
    # A template is verified through an instance of it, in a folder of its own.
    names = []
    for unit in UNITS:
        name = unit.replace("@.service", "@quiz.service")
        shutil.copyfile(os.path.join(folder, unit), os.path.join(runtime, name))
        names.append(name)
    argv = ["systemd-analyze", "--user", "verify", *names]
    if root:
        # systemd-analyze takes no other root folder for user units: the
        # staged prefix is mounted where it will be installed, in a mount
        # namespace of this check's own, so the program is where ExecStart
        # says.
        inside = f"mount --bind {shlex.quote(stage + prefix)} {shlex.quote(prefix)} && exec {shlex.join(argv)}"
        unshare = ["unshare", "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            unshare.insert(1, "--map-root-user")
        argv = [*unshare, "sh", "-c", inside]
    r = subprocess.run(argv, cwd=runtime, env=env, capture_output=True, text=True, timeout=60)
    shutil.rmtree(runtime, ignore_errors=True)
    if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
        raise Failure(f"systemd-analyze verify of the units for {prefix}: {r.returncode}\n{r.stdout}{r.stderr}")


def check_usr_local(args, workdir):
    """PREFIX=/usr/local, staged with DESTDIR as a package build would."""
    stage = os.path.join(workdir, "stage")
    said = install(args, "/usr/local", os.path.join(workdir, "home"), destdir=stage)
    check_manifest(args, "/usr/local", INSTALLED)
    check_units("/usr/local", os.path.join(workdir, "home"), "lib/systemd/user", "/usr/local/bin/brainwick",
                said, root=stage)


def check_home_prefix(args, workdir):
    """PREFIX=$HOME: the units go to lib/systemd/user as for any prefix, and
    the install says the user's systemd does not look there; a folder named
    for them (UNITDIR) is where they go, whatever the prefix."""
    home = os.path.join(workdir, "plainhome")
    os.makedirs(home)
    exe = os.path.join(home, "bin", "brainwick")
    said = install(args, home, home)
    if files_under(home) != INSTALLED:
        raise Failure(f"installed into $HOME:\n  {files_under(home)}\nexpected:\n  {INSTALLED}")
    check_manifest(args, home, INSTALLED)
    check_units(home, home, "lib/systemd/user", exe, said, searched=False)

    home = os.path.join(workdir, "namedhome")
    os.makedirs(home)
    exe = os.path.join(home, "bin", "brainwick")
    units = os.path.join(home, ".config", "systemd", "user")
    said = install(args, home, home, unit_dir=units)
    expected = sorted([n for n in INSTALLED if not n.startswith("lib/systemd/")]
                      + [f".config/systemd/user/{unit}" for unit in UNITS])
    if files_under(home) != expected:
        raise Failure(f"installed with the units' folder named:\n  {files_under(home)}\nexpected:\n  {expected}")
    check_manifest(args, home, expected)
    check_units(home, home, units, exe, said)


def run(args, workdir):
    prefix = os.path.join(workdir, "prefix")
    os.makedirs(os.path.join(workdir, "home"))
    said = install(args, prefix, os.path.join(workdir, "home"))
    if files_under(prefix) != INSTALLED:
        raise Failure(f"installed files:\n  {files_under(prefix)}\nexpected:\n  {INSTALLED}")
    check_manifest(args, prefix, INSTALLED)
    if not os.access(os.path.join(prefix, "bin", "brainwick"), os.X_OK):
        raise Failure("the installed program is not executable")

    desktop = os.path.join(prefix, "share", "applications", f"{APP_ID}.desktop")
    out = run_tool(["desktop-file-validate", desktop], "desktop-file-validate")
    if "error" in out.lower():
        raise Failure("desktop-file-validate: " + out)
    run_tool(["appstreamcli", "validate", "--no-net",
              os.path.join(prefix, "share", "metainfo", f"{APP_ID}.metainfo.xml")], "appstreamcli validate")
    entry = open(desktop, encoding="utf-8").read()
    if "\nExec=brainwick\n" not in entry or f"\nIcon={APP_ID}\n" not in entry:
        raise Failure("the desktop entry does not start the installed program or name its icon:\n" + entry)

    # Started where it cannot write its folder. Root writes anywhere the
    # modes allow, so as root the program runs as nobody; otherwise the
    # folder is made read-only.
    home = os.path.join(workdir, "home")
    as_root = os.geteuid() == 0
    if as_root:
        for path in (workdir, prefix):
            os.chmod(path, 0o755)
        os.chown(home, NOBODY, NOBODY)
    else:
        os.chmod(os.path.join(prefix, "bin"), 0o555)
    try:
        check_first_and_second_start(prefix, args.source, home, as_nobody=as_root)
    finally:
        os.chmod(os.path.join(prefix, "bin"), 0o755)

    # An installed copy keeps its files per user even where it could write
    # its folder, as root can.
    if as_root:
        root_home = os.path.join(workdir, "roothome")
        os.makedirs(root_home)
        check_first_and_second_start(prefix, args.source, root_home, as_nobody=False)

    # Any other prefix: lib/systemd/user, where systemd looks only for
    # /usr and /usr/local.
    check_units(prefix, home, "lib/systemd/user", os.path.join(prefix, "bin", "brainwick"), said, searched=False)
    check_sample_that_cannot_be_copied(os.path.join(prefix, "bin", "brainwick"), workdir, as_root)
    check_user_prefix_installed_twice(args, workdir)
    check_home_prefix(args, workdir)
    check_usr_local(args, workdir)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True, help="the build folder to install from")
    p.add_argument("--source", required=True, help="the source tree")
    p.add_argument("--cmake", default="cmake")
    args = p.parse_args()

    tools = [args.cmake, "desktop-file-validate", "appstreamcli", "unshare"] + (
        ["setpriv"] if os.geteuid() == 0 else [])
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    # A blank and a percent sign in every path: the units must carry them.
    workdir = tempfile.mkdtemp(prefix="brainwick install 100%-")
    try:
        run(args, workdir)
        print("PASS")
        return 0
    except Failure as f:
        print(f"FAIL: {f}")
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
