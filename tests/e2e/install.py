#!/usr/bin/env python3
"""Installing like a desktop program.

`cmake --install` into a throwaway prefix puts exactly the program, its
desktop entry, icon, AppStream data, readme and samples in the standard
places, and the desktop entry and the AppStream data validate. The
installed program, started where it cannot write its own folder, fills the
per-user data folder from the samples on its first start; a second start
changes nothing there, not even a file the operator edited in between.
Installing again into a prefix whose shared data folder is the per-user
folder (PREFIX=$HOME/.local) leaves the operator's files alone, and a new
--dir folder is seeded while one with a config.ini is not.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.
"""
import argparse
import os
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
    f"share/applications/{APP_ID}.desktop",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/doc/brainwick/readme.txt",
    "share/brainwick/samples/readme.txt",
    "share/brainwick/samples/config.ini",
    "share/brainwick/samples/commands.ini",
    "share/brainwick/samples/awards.ini",
    "share/brainwick/samples/questions/trivia.dat",
])
# What the per-user folder starts with, and where each comes from.
SEEDED = {
    "readme.txt": "readme.txt",
    "config.ini": "data/sample/config.ini",
    "commands.ini": "data/sample/commands.ini",
    "awards.ini": "data/sample/awards.ini",
    "questions/trivia.dat": "data/sample/questions/trivia.dat",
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


def run_tool(argv, what):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise Failure(f"{what} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout + r.stderr


def start_and_stop(exe, home, as_nobody, extra=()):
    """Starts the installed program without a display, waits for its first
    log line and ends it with SIGTERM."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
    argv = [exe, "--headless", *extra]
    if as_nobody:
        argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--", *argv]
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)
    try:
        deadline = time.monotonic() + 30
        line = ""
        while "Brainwick engaged." not in line:
            line = proc.stdout.readline()
            if not line or time.monotonic() > deadline:
                proc.kill()
                raise Failure(f"the installed program did not start (exit {proc.wait()}): {proc.stderr.read()}")
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=15)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if code != 0:
        raise Failure(f"the installed program ended with {code} on SIGTERM: {proc.stderr.read()}")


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
        if open(os.path.join(data, name), "rb").read() != open(os.path.join(source, origin), "rb").read():
            raise Failure(f"{name} in the per-user folder is not the sample {origin}")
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
    run_tool([args.cmake, "--install", args.build, "--prefix", prefix], "cmake --install into ~/.local")
    exe = os.path.join(prefix, "bin", "brainwick")
    start_and_stop(exe, home, as_nobody=False)
    data = os.path.join(prefix, "share", "brainwick")
    edited = os.path.join(data, "questions", "trivia.dat")
    if not os.path.isfile(edited):
        raise Failure(f"the first start did not seed {data}: {files_under(data)}")
    open(edited, "wb").write(b"[Questions]\r\nQuestions=1\r\nQuestion1=Mine?\r\nAnswer1=Yes\r\n")
    mine = snapshot(data)
    run_tool([args.cmake, "--install", args.build, "--prefix", prefix], "cmake --install again")
    after = snapshot(data)
    lost = [name for name in mine if not name.startswith("samples/") and after.get(name) != mine[name]]
    if lost:
        raise Failure(f"installing again changed the operator's files: {lost}")

    # --dir: a new folder gets the samples, one with a config.ini nothing.
    new = os.path.join(workdir, "newdir")
    start_and_stop(exe, home, as_nobody=False, extra=["--dir", new])
    if [f for f in files_under(new) if not f.startswith("logs/")] != sorted(SEEDED):
        raise Failure(f"a new --dir folder holds {files_under(new)}, expected {sorted(SEEDED)}")
    own = os.path.join(workdir, "owndir")
    os.makedirs(own)
    open(os.path.join(own, "config.ini"), "wb").write(b"[BotSettings]\r\nUsername=Mine\r\n")
    start_and_stop(exe, home, as_nobody=False, extra=["--dir", own])
    if [f for f in files_under(own) if not f.startswith("logs/")] != ["config.ini"]:
        raise Failure(f"a --dir folder with a config.ini was seeded: {files_under(own)}")


def check_service_units(args, workdir, exe):
    """The systemd units parse, as the service manager reads them."""
    if shutil.which("systemd-analyze") is None:
        print("note: systemd-analyze is missing; the units are not checked")
        return
    units = os.path.join(workdir, "units")
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(units)
    os.makedirs(runtime, mode=0o700)
    contrib = os.path.join(args.source, "contrib")
    names = []
    for unit in sorted(os.listdir(contrib)):
        if not unit.endswith(".service"):
            continue
        text = open(os.path.join(contrib, unit), encoding="utf-8").read().replace("/usr/local/bin/brainwick", exe)
        if "RestartPreventExitStatus=2 3\n" not in text:
            raise Failure(f"{unit} would restart a bot that exit code 2 or 3 says cannot start")
        name = unit.replace("@.service", "@test.service")
        open(os.path.join(units, name), "w", encoding="utf-8").write(text)
        names.append(name)
    if len(names) < 2:
        raise Failure(f"expected the unit and the template unit in contrib/, found {names}")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    r = subprocess.run(["systemd-analyze", "--user", "verify", *names], cwd=units, env=env,
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
        raise Failure(f"systemd-analyze verify: {r.returncode}\n{r.stdout}{r.stderr}")


def run(args, workdir):
    prefix = os.path.join(workdir, "prefix")
    run_tool([args.cmake, "--install", args.build, "--prefix", prefix], "cmake --install")
    if files_under(prefix) != INSTALLED:
        raise Failure(f"installed files:\n  {files_under(prefix)}\nexpected:\n  {INSTALLED}")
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
    os.makedirs(home)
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

    check_user_prefix_installed_twice(args, workdir)
    check_service_units(args, workdir, os.path.join(prefix, "bin", "brainwick"))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True, help="the build folder to install from")
    p.add_argument("--source", required=True, help="the source tree")
    p.add_argument("--cmake", default="cmake")
    args = p.parse_args()

    tools = [args.cmake, "desktop-file-validate", "appstreamcli"] + (["setpriv"] if os.geteuid() == 0 else [])
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    workdir = tempfile.mkdtemp(prefix="brainwick-install-")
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
