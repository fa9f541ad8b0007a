#!/usr/bin/env python3
"""The real program without a display, as a server runs it.

No display and no secret store: the bot is started with
--headless --connect --dir DIR --password-file FILE, logs on to the loopback
chat server, plays a question that a listed user starts and answers through
the server, and is ended by SIGTERM (and, in a second run, SIGINT) in the
middle of its work. Also: password files that must be refused, the command
line's bad input, --help against the README, and brainwick.service's own
command line, as systemd expands it, naming the file the operator wrote (not
the credential's copy) when the password is wrong. A start without a
session prints no notice of Qt's about XDG_RUNTIME_DIR.

Exit status: 0 passed, 1 failed.
"""
import argparse
import datetime
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from acceptance import BOT, Bot, Failure, ServerLog, read_questions, run_test  # noqa: E402

STAMPED = re.compile(r"^\[[^\]]+\] \S")


def bot_env():
    """No display, no desktop session (so no XDG_RUNTIME_DIR), no secret store."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env


def run_once(bot, arguments, timeout=30):
    return subprocess.run([bot, *arguments], env=bot_env(), capture_output=True, text=True, timeout=timeout)


def one_line_error(r, what, expect):
    lines = r.stderr.strip().splitlines()
    if r.returncode != 2:
        raise Failure(f"{what}: expected exit code 2, got {r.returncode}; stderr: {r.stderr.strip()!r}")
    if len(lines) != 1 or not lines[0].startswith("brainwick: ") or expect not in lines[0]:
        raise Failure(f"{what}: expected one line 'brainwick: ...{expect}...' on stderr, got {r.stderr!r}")
    if r.stdout:
        raise Failure(f"{what}: expected nothing on stdout, got {r.stdout!r}")


def check_help(bot, readme):
    r = run_once(bot, ["--help"])
    if r.returncode != 0:
        raise Failure(f"--help ended with {r.returncode}: {r.stderr!r}")
    text = open(readme, encoding="utf-8").read()
    m = re.search(r"```text\n(Usage: brainwick \[options\]\n.*?)```", text, re.S)
    if m is None:
        raise Failure("the README holds no block that starts 'Usage: brainwick [options]'")
    if r.stdout != m.group(1):
        raise Failure("--help and the README differ.\n--help:\n" + r.stdout + "\nREADME:\n" + m.group(1))
    r = run_once(bot, ["--version"])
    if r.returncode != 0 or not re.fullmatch(r"brainwick \d+\.\d+\n", r.stdout):
        raise Failure(f"--version: expected 'brainwick <version>' and exit code 0, got {r.stdout!r}, {r.returncode}")


def check_bad_input(bot, workdir):
    plain = os.path.join(workdir, "plainfile")
    open(plain, "w").write("not a folder")
    cases = [
        ("an unknown option", ["--frobnicate"], "Unknown option 'frobnicate'"),
        ("--dir without its argument", ["--headless", "--dir"], "Missing value after '--dir'"),
        ("a --dir that cannot be created", ["--headless", "--dir", plain + "/bot"], "cannot create"),
        ("a stray argument", ["--headless", "config.ini"], "Unexpected argument 'config.ini'"),
    ]
    # Root may write anywhere a mode allows; /proc takes no new files from anyone.
    if os.path.isdir("/proc/self"):
        cases.append(("a --dir that cannot be written", ["--headless", "--dir", "/proc"], "cannot write"))
    for what, arguments, expect in cases:
        one_line_error(run_once(bot, arguments), what, expect)
    if os.listdir(workdir) != ["plainfile"]:
        raise Failure(f"bad input left files behind: {os.listdir(workdir)}")


def prepare_program_dir(root, port):
    shutil.copytree(os.path.join(HERE, "programdir"), root)
    config = os.path.join(root, "config.ini")
    data = open(config, "rb").read().replace(b"@PORT@", str(port).encode())
    open(config, "wb").write(data)


def snapshot(root):
    """Every file's bytes, the chat log files left out."""
    files = {}
    for dirpath, _, names in os.walk(root):
        if os.path.relpath(dirpath, root).split(os.sep)[0] == "logs":
            continue
        for name in names:
            path = os.path.join(dirpath, name)
            files[os.path.relpath(path, root)] = open(path, "rb").read()
    return files


def log_file_texts(root):
    """The entries of the chat log files, oldest first, without their stamps."""
    folder = os.path.join(root, "logs")
    texts = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not re.fullmatch(r"\d{4}-\d\d-\d\d\.log", name):
            raise Failure(f"an unexpected file in logs/: {name}")
        for line in open(os.path.join(folder, name), encoding="utf-8").read().splitlines():
            if not re.match(r"\[\d\d:\d\d:\d\d\] ", line):
                raise Failure(f"a log file line without its [HH:MM:SS] stamp: {line!r}")
            texts.append(line[11:])
    return texts


class Output:
    """The bot's stdout, read by a thread."""

    def __init__(self, proc):
        self.lines = []
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(proc,), daemon=True)
        self.thread.start()

    def _read(self, proc):
        for line in proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not any(text in line for line in self.lines):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"the bot never wrote {text!r} on stdout; it wrote:\n" + "\n".join(self.lines))
                self.cond.wait(left)


def start_bot(procs, bot, program_dir, password_file, workdir, name, extra=()):
    err = open(os.path.join(workdir, name + ".err"), "w")
    proc = procs.start(name, [bot, "--headless", "--dir", program_dir, "--password-file", password_file, *extra],
                       env=bot_env(), stdout=subprocess.PIPE, stderr=err, text=True, bufsize=1)
    return proc, Output(proc)


def end_with(proc, out, sig, what):
    proc.send_signal(sig)
    try:
        code = proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: the bot did not end within 15 s")
    out.thread.join(5)
    if code != 0:
        raise Failure(f"{what}: expected exit code 0, got {code}")


def check_no_connect(bot, workdir):
    """--headless alone logs on to nothing: the bot says at once how to connect."""
    folder = os.path.join(workdir, "idle")
    proc = subprocess.Popen([bot, "--headless", "--dir", folder], env=bot_env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    said = []
    try:
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            line = proc.stderr.readline()
            if not line:
                break
            said.append(line.rstrip("\n"))
            if "--connect" in line:
                break
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=15)
    hints = [line for line in said if line.startswith("brainwick: ") and "--headless --connect" in line]
    if len(hints) != 1:
        raise Failure(f"--headless without --connect: expected one line naming --connect, got {said!r}")


def run(args, procs, workdir):
    check_help(args.bot, args.readme)
    check_no_connect(args.bot, workdir)
    bad = os.path.join(workdir, "bad")
    os.makedirs(bad)
    check_bad_input(args.bot, bad)

    password = "pw-" + os.urandom(6).hex()
    server = procs.start("bnetserver", [args.server, "--port", "0", "--no-create", "--account", f"{BOT}:{password}",
                                        "--user", "Alice", "--user", "Carol"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    log = ServerLog(server)
    port = log.wait_port(20)
    if port is None:
        raise Failure("bnetserver did not report its port")
    program_dir = os.path.join(workdir, "program")
    prepare_program_dir(program_dir, port)
    before = snapshot(program_dir)
    secret = os.path.join(workdir, "password")

    # --- Password files that are refused: nothing reaches the server ------
    refused = [("readable by everyone", password + "\n", 0o644, "readable by other users"),
               ("readable by its group", password + "\n", 0o640, "readable by other users"),
               ("empty", "", 0o600, "empty"),
               ("missing", None, 0, "no such file")]
    for what, content, mode, expect in refused:
        if os.path.exists(secret):
            os.remove(secret)
        if content is not None:
            open(secret, "w").write(content)
            os.chmod(secret, mode)
        r = run_once(args.bot, ["--headless", "--connect", "--dir", program_dir, "--password-file", secret])
        one_line_error(r, f"a password file that is {what}", expect)
        if password in r.stderr:
            raise Failure("the refusal shows the password")
    time.sleep(0.5)
    if any(e.get("event") == "connect" for e in log.entries):
        raise Failure("a refused password file still let the bot reach the server:\n" + log.transcript())

    # --- Owner-only password file: logs on, plays, ends on SIGTERM --------
    open(secret, "w").write(password + "\n")
    os.chmod(secret, 0o600)
    proc, out = start_bot(procs, args.bot, program_dir, secret, workdir, "brainwick", ["--connect"])
    bot = Bot(log)
    logon = bot.event("logon", 20, "the bot to log on")
    if logon["args"] != f"{BOT} PXES":
        raise Failure(f"expected the logon '{BOT} PXES', the server saw '{logon['args']}'")
    bot.said(re.escape("Hello from Brainwick."), 10, "the greeting")
    questions = read_questions(os.path.join(program_dir, "questions", "trivia.dat"))
    log.send("talk Alice !start trivia")
    bot.said(re.escape("Trivia started!"), 10, "the Start template")
    _, m = bot.said(r"Q: (.*)", 15, "the first question")
    answer = questions.get(m.group(1))
    if answer is None:
        raise Failure(f"the question {m.group(1)!r} is not in the set")
    log.send(f"talk Alice {answer}")
    bot.said(re.escape(f"Alice got it: {answer}. Score: 5"), 10, "the UserAnswer template")
    for what in ("cmdline", "environ"):
        with open(f"/proc/{proc.pid}/{what}", "rb") as f:
            if password.encode() in f.read():
                raise Failure(f"the password shows in the program's {what}")

    # The score was written a moment ago and the awards are on their way.
    end_with(proc, out, signal.SIGTERM, "SIGTERM")
    # Qt's notice that it chose a runtime folder itself is no news to act on.
    noise = [line for line in open(os.path.join(workdir, "brainwick.err")) if "XDG_RUNTIME_DIR" in line]
    if noise:
        raise Failure("a start without a session printed: " + "".join(noise))
    if log.wait(lambda e: e.get("event") == "disconnect", 5, bot.cursor) is None:
        raise Failure("the server saw no disconnect after SIGTERM:\n" + log.transcript())
    want = [r"Brainwick engaged\.", r"BNET: Connecting\.\.\.", r"Logged on as TriviaBot .*",
            r"Joined channel: Brainwick Test", r"Alice: !start trivia", r"TriviaBot: Q: .*",
            r"TriviaBot: Alice got it: .*", r"BNET: Disconnected!"]
    lines = out.lines
    at = 0
    for pattern in want:
        found = next((i for i in range(at, len(lines)) if re.fullmatch(r"\[[^\]]+\] " + pattern, lines[i])), None)
        if found is None:
            raise Failure(f"stdout lacks a time-stamped line /{pattern}/ (in order); it held:\n" + "\n".join(lines))
        at = found + 1
    unstamped = [line for line in lines if not STAMPED.match(line)]
    if unstamped:
        raise Failure("stdout lines without a time stamp: " + repr(unstamped))
    shown = [line.split("] ", 1)[1] for line in lines]
    if log_file_texts(program_dir) != shown:
        raise Failure("the log files do not hold what the log showed:\n" + "\n".join(log_file_texts(program_dir)))

    expected = dict(before)
    expected["userscores.ini"] = open(os.path.join(HERE, "expected", "userscores.ini"), "rb").read()
    # The samples the folder lacked, placed by the start.
    expected["readme.txt"] = open(os.path.join(HERE, "..", "..", "readme.txt"), "rb").read()
    expected["questions/mixed.dat"] = open(os.path.join(HERE, "..", "..", "data", "sample", "questions", "mixed.dat"),
                                           "rb").read()
    after = snapshot(program_dir)
    # The answer's statistics reach stats.ini as the program ends; the time
    # it took and the names of this week and month vary from run to run.
    stats = after.get("stats.ini", b"")
    today = time.localtime()
    iso = datetime.date(today.tm_year, today.tm_mon, today.tm_mday).isocalendar()
    want_stats = (rb"\[Answers\]\r\nAlice=1\r\n\[BestRun\]\r\nAlice=1\r\n\[Fastest\]\r\nAlice=\d+\r\n"
                  + re.escape(f"[Week {iso[0]:04d}-W{iso[1]:02d}]\r\nAlice=1\r\n"
                              f"[Month {today.tm_year:04d}-{today.tm_mon:02d}]\r\nAlice=1\r\n").encode())
    if not re.fullmatch(want_stats, stats):
        raise Failure(f"after SIGTERM stats.ini does not hold the answer: {stats!r}")
    expected["stats.ini"] = stats
    if after != expected:
        changed = sorted(k for k in set(after) | set(expected) if after.get(k) != expected.get(k))
        raise Failure("after SIGTERM the program directory is not as expected; differing: " + ", ".join(changed)
                      + "\n" + "\n".join(f"{k}: {after.get(k)!r}" for k in changed))

    # --- SIGINT ends it the same way -------------------------------------
    mark = len(log.entries)
    proc, out = start_bot(procs, args.bot, program_dir, secret, workdir, "brainwick-int", ["--connect"])
    if log.wait(lambda e: e.get("event") == "logon", 20, mark) is None:
        raise Failure("the second run did not log on")
    out.wait_for("Joined channel: Brainwick Test", 10)
    # Still one instance per directory, named or not.
    r = run_once(args.bot, ["--headless", "--connect", "--dir", program_dir, "--password-file", secret])
    if r.returncode != 0 or "another instance already runs in" not in r.stderr:
        raise Failure(f"a second start on the same --dir: expected exit 0 and a line saying why, got "
                      f"{r.returncode}, {r.stderr!r}")
    if sum(1 for e in log.entries[mark:] if e.get("event") == "connect") != 1:
        raise Failure("the second start on the same --dir reached the server:\n" + log.transcript(mark))
    end_with(proc, out, signal.SIGINT, "SIGINT")
    if snapshot(program_dir) != expected:
        raise Failure("SIGINT changed the program directory")

    # --- Resume=yes: a game ended by SIGTERM comes back at the next start --
    resume_dir = os.path.join(workdir, "resume")
    shutil.copytree(program_dir, resume_dir, ignore=shutil.ignore_patterns("logs", "*.lock"))
    with open(os.path.join(resume_dir, "config.ini"), "ab") as f:
        f.write(b"\r\n[Game]\r\nResume=yes\r\n")
    kept_file = os.path.join(resume_dir, "resume.ini")

    def bot_lines_until(bot, last, timeout, what):
        """The bot's lines up to one that matches `last`, the hints left out."""
        said = []
        while True:
            _, m = bot.said(r".*", timeout, what)
            if m.group(0).startswith("Hint: "):
                continue
            said.append(m.group(0))
            if re.fullmatch(last, m.group(0)):
                return said

    mark = len(log.entries)
    proc, out = start_bot(procs, args.bot, resume_dir, secret, workdir, "brainwick-resume", ["--connect"])
    bot = Bot(log)
    bot.cursor = mark
    bot.said(re.escape("Hello from Brainwick."), 20, "the greeting")
    log.send("talk Alice !start trivia")
    bot.said(re.escape("Trivia started!"), 10, "the Start template")
    _, m = bot.said(r"Q: (.*)", 15, "the first question")
    asked = m.group(1)
    proc.send_signal(signal.SIGTERM)
    bot_lines_until(bot, re.escape("Trivia stopped."), 5, "the Stop line before the bot logs off")
    try:
        code = proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("SIGTERM with a game running: the bot did not end within 15 s")
    out.thread.join(5)
    if code != 0:
        raise Failure(f"SIGTERM with a game running: expected exit code 0, got {code}")
    kept = open(kept_file, "rb").read().decode()
    if not re.fullmatch(r"\[Game\]\r\nSet=trivia\r\nQuestion=(\d+)\r\n\[Question\]\r\nPhase=[1-4]\r\nHints=[0-3]\r\nFinds=0\r\n", kept):
        raise Failure(f"resume.ini does not keep the game: {kept!r}")

    mark = len(log.entries)
    proc, out = start_bot(procs, args.bot, resume_dir, secret, workdir, "brainwick-resumed", ["--connect"])
    bot.cursor = mark
    said = bot_lines_until(bot, r"Q: .*", 20, "the resumed game's question")
    if sorted(said) != sorted(["Hello from Brainwick.", "Trivia started!", "Q: " + asked]):
        raise Failure(f"the next start did not resume with the question asked again ({asked!r}): {said!r}")
    log.send("talk Alice !stop")
    bot_lines_until(bot, re.escape("Trivia stopped."), 10, "the Stop line of !stop")
    if os.path.exists(kept_file):
        raise Failure("a game stopped with !stop is still kept for the next start")
    end_with(proc, out, signal.SIGTERM, "SIGTERM with no game running")

    # --- What retrying cannot mend ends a headless run with exit code 3 ---
    wrong = os.path.join(workdir, "wrong-password")
    open(wrong, "w").write("not-" + password + "\n")
    os.chmod(wrong, 0o600)
    unknown_client = os.path.join(workdir, "unknown-client")
    shutil.copytree(program_dir, unknown_client)
    config = os.path.join(unknown_client, "config.ini")
    data = open(config, "rb").read()
    open(config, "wb").write(data.replace(b"Client=Brood War", b"Client=SEXP"))
    for what, folder, pw, expect in [
            ("a wrong password", program_dir, wrong, "wrong password"),
            ("an unknown Client", unknown_client, secret,
             'the Client setting "SEXP" names no client the bot can present. Use one of: '
             "StarCraft, Brood War, Diablo 2, WarCraft 2")]:
        try:
            r = run_once(args.bot, ["--headless", "--connect", "--dir", folder, "--password-file", pw], timeout=60)
        except subprocess.TimeoutExpired as e:
            raise Failure(f"{what}: the bot did not end within 60 s; it wrote:\n{e.stdout}\n{e.stderr}")
        if r.returncode != 3:
            raise Failure(f"{what}: expected exit code 3, got {r.returncode}; stderr {r.stderr!r}")
        said = [line for line in r.stderr.splitlines() if line.startswith("brainwick: not connecting: ")]
        if len(said) != 1 or expect not in said[0] or "exit code 3" not in said[0]:
            raise Failure(f"{what}: expected one line saying why on stderr, got {r.stderr!r}")
    if any(e.get("event") == "logon" and "SEXP" in e.get("args", "") for e in log.entries):
        raise Failure("the bot logged on with an unknown client")
    check_unit_wrong_password(args, workdir, program_dir, password)

    # --- Told not to reconnect: a drop ends a headless run with exit code 4 ---
    no_reconnect = os.path.join(workdir, "no-reconnect")
    shutil.copytree(program_dir, no_reconnect, ignore=shutil.ignore_patterns("logs", "*.lock"))
    with open(os.path.join(no_reconnect, "config.ini"), "ab") as f:
        f.write(b"[Connection]\r\nReconnect=no\r\n")
    mark = len(log.entries)
    proc, out = start_bot(procs, args.bot, no_reconnect, secret, workdir, "brainwick-no-reconnect", ["--connect"])
    if log.wait(lambda e: e.get("event") == "logon", 20, mark) is None:
        raise Failure("Reconnect=no: the bot did not log on")
    out.wait_for("Joined channel: Brainwick Test", 10)
    log.send("close")
    try:
        code = proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("Reconnect=no: the bot did not end within 20 s of the drop")
    err = open(os.path.join(workdir, "brainwick-no-reconnect.err")).read()
    if code != 4 or "exit code 4" not in err:
        raise Failure(f"Reconnect=no: expected exit code 4 and a line saying why, got {code}, {err!r}")
    if sum(1 for e in log.entries[mark:] if e.get("event") == "logon") != 1:
        raise Failure("Reconnect=no: the bot logged on again:\n" + log.transcript(mark))

    leaks = [name for name in os.listdir(workdir) if name.endswith(".err")
             and password in open(os.path.join(workdir, name)).read()]
    if leaks or any(password in line for line in out.lines):
        raise Failure("the password was written out: " + ", ".join(leaks or ["stdout"]))


def unit_start(unit_file, bot, home, credentials):
    """The command line of a user unit as systemd runs it for a user whose
    home is `home`, and the file its LoadCredential= copies."""
    text = open(unit_file, encoding="utf-8").read()
    source = re.findall(r"^LoadCredential=password:(\S+)$", text, re.M)
    command = re.findall(r"^ExecStart=(.*)$", text, re.M)
    if len(source) != 1 or len(command) != 1:
        raise Failure(f"{unit_file}: expected one LoadCredential=password:... and one ExecStart=")

    def expand(word):
        for name, value in (("%h", home), ("%E", os.path.join(home, ".config")),
                            ("${CREDENTIALS_DIRECTORY}", credentials), ("@BRAINWICK_PROGRAM@", bot)):
            word = word.replace(name, value)
        return word
    return [expand(w) for w in shlex.split(command[0])], expand(source[0])


def check_unit_wrong_password(args, workdir, program_dir, password):
    """Under the unit the bot reads systemd's copy of the password file; a
    wrong password names the file the operator wrote, and the copy nowhere."""
    home = os.path.join(workdir, "unit-home")
    credentials = os.path.join(workdir, "credentials", "brainwick.service")
    argv, source = unit_start(args.unit, args.bot, home, credentials)
    shutil.copytree(program_dir, os.path.join(home, "trivia"), ignore=shutil.ignore_patterns("logs", "*.lock"))
    os.makedirs(os.path.dirname(source), exist_ok=True)
    os.makedirs(credentials)
    copy = os.path.join(credentials, "password")
    for path in (source, copy):
        open(path, "w").write("not-" + password + "\n")
    os.chmod(source, 0o600)
    os.chmod(copy, 0o400)  # as systemd leaves a credential
    try:
        r = subprocess.run(argv, env=bot_env(), capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired as e:
        raise Failure(f"the unit's command line did not end within 60 s; it wrote:\n{e.stdout}\n{e.stderr}")
    said = [line for line in r.stdout.splitlines()
            if f"BNET: The password in {source} is wrong; correct that file" in line]
    if r.returncode != 3 or len(said) != 1:
        raise Failure(f"a wrong password under the unit: expected exit code 3 and one line naming {source}, got "
                      f"{r.returncode}:\n{r.stdout}{r.stderr}")
    if copy in r.stdout + r.stderr:
        raise Failure(f"a wrong password under the unit names the credential's copy {copy}:\n{r.stdout}{r.stderr}")


def report_errors(workdir):
    """A report for run_test: the end of each bot's stderr."""
    for name in sorted(os.listdir(workdir)):
        if name.endswith(".err"):
            print(f"{name}:\n" + open(os.path.join(workdir, name), errors="replace").read()[-2000:])


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bot", required=True)
    p.add_argument("--server", required=True)
    p.add_argument("--readme", required=True)
    p.add_argument("--unit", required=True, help="brainwick.service as the source tree holds it")
    args = p.parse_args()
    return run_test("brainwick-headless-", lambda procs, workdir: run(args, procs, workdir), report_errors)


if __name__ == "__main__":
    sys.exit(main())
