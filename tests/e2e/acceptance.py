#!/usr/bin/env python3
"""Whole-system acceptance test.

The real program runs as its own process on a copy of itself in a throwaway
program directory, shown on a virtual display. It is driven only from
outside: the operator's menus through the keyboard (xdotool), the channel
through the loopback chat server and its scripted users. The password comes
from the Secret Service of the D-Bus session this script runs in (start it
through tests/storage/with_keyring). Every check is made on what the server
received, with the server's own time stamps.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.
"""
import argparse
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
BOT = "TriviaBot"
HINT_DELAY = 1500       # as in programdir/config.ini
QUESTION_DELAY = 3000   # as in programdir/config.ini
# Generous: these are end-to-end behaviour checks on a shared machine, and
# the bot's flood queue may hold a line back by up to a second or so.
EARLY_MS = 300
LATE_MS = 2500


class Failure(Exception):
    pass


def die_with_parent():
    # A child must not outlive this script, even when the script is killed
    # without a chance to clean up (a test-runner timeout sends SIGKILL).
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class Processes:
    """Everything this script starts, ended in reverse order."""

    def __init__(self):
        self.procs = []

    def start(self, name, argv, **kw):
        p = subprocess.Popen(argv, preexec_fn=die_with_parent, start_new_session=True, **kw)
        self.procs.append((name, p))
        return p

    def stop_all(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(p.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    p.wait()
        self.procs.clear()


class ServerLog:
    """The chat server's stdout, read by a thread, searchable with waits."""

    LINE = re.compile(r"^(\d+) (\* (\S+)(?: (.*))?|([^:]+): (.*))$")

    def __init__(self, proc):
        self.proc = proc
        self.entries = []   # dicts: ms, raw, and event/args or account/text
        self.port = None
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            raw = raw.rstrip("\n")
            with self.cond:
                if raw.startswith("port "):
                    self.port = int(raw.split()[1])
                else:
                    m = self.LINE.match(raw)
                    e = {"raw": raw, "ms": int(m.group(1)) if m else -1}
                    if m and m.group(3):
                        e["event"], e["args"] = m.group(3), m.group(4) or ""
                    elif m:
                        e["account"], e["text"] = m.group(5), m.group(6)
                    self.entries.append(e)
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait(self, predicate, timeout, start=0):
        """First entry from index `start` on that fits; (index, entry) or None."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(start, len(self.entries)):
                    if predicate(self.entries[i]):
                        return i, self.entries[i]
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return None
                self.cond.wait(left)

    def wait_port(self, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while self.port is None and time.monotonic() < deadline and self.proc.poll() is None:
                self.cond.wait(0.1)
        return self.port

    def transcript(self, start=0, last=40):
        with self.cond:
            lines = [e["raw"] for e in self.entries[start:]]
        if len(lines) > last:
            lines = ["..."] + lines[-last:]
        return "\n".join("    " + l for l in lines) or "    (nothing)"


class Bot:
    """The bot's side of the channel, as the server saw it: its lines in order."""

    def __init__(self, log, name=BOT):
        self.log = log
        self.name = name  # as the server names the bot
        self.cursor = 0   # index in log.entries after the last line checked

    def said(self, pattern, timeout, what):
        """The bot's next line must match `pattern`; returns (ms, match)."""
        start = self.cursor
        found = self.log.wait(lambda e: e.get("account") == self.name
                              or e.get("event") in ("refused", "flood-disconnect"),
                              timeout, start)
        if found is None:
            raise Failure(f"expected the bot to say {what} (/{pattern}/) within {timeout:.0f} s; "
                          f"it said nothing more. The server saw:\n{self.log.transcript(start)}")
        i, e = found
        if "event" in e:
            raise Failure(f"the server's flood rule hit the bot while waiting for {what}:\n"
                          f"{self.log.transcript(start)}")
        m = re.fullmatch(pattern, e["text"])
        if not m:
            raise Failure(f"expected the bot to say {what} (/{pattern}/), but its next line was "
                          f"{e['text']!r}. The server saw:\n{self.log.transcript(start)}")
        self.cursor = i + 1
        return e["ms"], m

    def silent(self, seconds, why):
        start = self.cursor
        found = self.log.wait(lambda e: e.get("account") == self.name, seconds, start)
        if found is not None:
            raise Failure(f"expected no line from the bot for {seconds:.1f} s ({why}), but it said "
                          f"{found[1]['text']!r}. The server saw:\n{self.log.transcript(start)}")

    def event(self, name, timeout, what):
        start = self.cursor
        found = self.log.wait(lambda e: e.get("event") == name, timeout, start)
        if found is None:
            raise Failure(f"expected {what} within {timeout:.0f} s. The server saw:\n{self.log.transcript(start)}")
        return found[1]


def check_gap(earlier_ms, later_ms, expected_ms, what, late_ms=LATE_MS):
    gap = later_ms - earlier_ms
    if not expected_ms - EARLY_MS <= gap <= expected_ms + late_ms:
        raise Failure(f"{what}: expected {expected_ms} ms (between {expected_ms - EARLY_MS} and "
                      f"{expected_ms + late_ms}), the server saw {gap} ms")


def hint_width(answer):
    n = len(answer)
    return 4 if n >= 16 else 3 if n >= 11 else 2 if n >= 6 else 1 if n >= 4 else 0


def check_hint(mask, answer, hints_given, previous):
    """A hint shows the answer with exactly the revealed letters in place."""
    if len(mask) != len(answer):
        raise Failure(f"hint {mask!r} for the answer {answer!r}: expected {len(answer)} characters")
    revealed = {i for i, c in enumerate(mask) if c != "-"}
    for i in revealed:
        if mask[i] != answer[i]:
            raise Failure(f"hint {mask!r} shows {mask[i]!r} at {i}, where the answer {answer!r} has {answer[i]!r}")
    want = min(len(answer), hints_given * hint_width(answer))
    if len(revealed) != want or not previous <= revealed:
        raise Failure(f"hint {hints_given} {mask!r} for {answer!r}: expected {want} letters shown, "
                      f"keeping the {len(previous)} shown before")
    return revealed


def read_questions(path):
    questions, answers = {}, {}
    for line in open(path, encoding="utf-8"):
        key, _, value = line.rstrip("\r\n").partition("=")
        if key.startswith("Question") and key[8:].isdigit():
            questions[key[8:]] = value
        elif key.startswith("Answer"):
            answers[key[6:]] = value
    return {questions[n]: answers[n] for n in questions}


class Display:
    def __init__(self, procs, size="1024x768"):
        r, w = os.pipe()
        self.proc = procs.start("Xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", size + "x24",
                                         "-nolisten", "tcp", "-noreset"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip().isdigit():
            raise Failure("Xvfb did not start (no display number)")
        self.name = ":" + number.decode().strip()

    def xdotool(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.name)
        r = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20)
        if check and r.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout.strip()

    def find_window(self, title_regex, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = self.xdotool("search", "--onlyvisible", "--name", title_regex, check=False)
            if out:
                return out.split()[0]
            time.sleep(0.2)
        return None

    def keys(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--delay", "250", *keys)

    def screenshot(self, window, path):
        env = dict(os.environ, DISPLAY=self.name)
        subprocess.run(["import", "-window", window, path], env=env, check=True, timeout=30)


def prepare_program_dir(root, bot_exe, port):
    # A copy, not a symlink: the program directory is the folder of the
    # executable with links resolved, and that must be this folder.
    shutil.copy2(bot_exe, os.path.join(root, "brainwick"))
    src = os.path.join(HERE, "programdir")
    for dirpath, _, files in os.walk(src):
        dest = os.path.join(root, os.path.relpath(dirpath, src))
        os.makedirs(dest, exist_ok=True)
        for f in files:
            shutil.copy2(os.path.join(dirpath, f), os.path.join(dest, f))
    config = os.path.join(root, "config.ini")
    data = open(config, "rb").read().replace(b"@PORT@", str(port).encode())
    open(config, "wb").write(data)
    return data


def compare_file(path, expected):
    actual = open(path, "rb").read() if os.path.exists(path) else b"(missing)"
    if actual != expected:
        raise Failure(f"{os.path.basename(path)} after the run:\n  expected {expected!r}\n  found    {actual!r}")


def start_server(procs, server, account, password, users, seen):
    """The loopback chat server knowing only `account`, with `users` in its
    channel; its log (also put in `seen`) and its port."""
    arguments = [server, "--port", "0", "--no-create", "--account", f"{account}:{password}"]
    for user in users:
        arguments += ["--user", user]
    return start_server_with(procs, arguments, seen)


def start_server_with(procs, arguments, seen):
    """A loopback chat server (bnetserver or chatapiserver) started with
    `arguments`; its log (also put in `seen`) and its port."""
    name = os.path.basename(arguments[0])
    proc = procs.start(name, arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    log = ServerLog(proc)
    seen.append(log)
    port = log.wait_port(20)
    if port is None:
        raise Failure(f"{name} did not report its port")
    return log, port


def run(args, procs, workdir, seen):
    password = "pw-" + os.urandom(6).hex()

    # The channel: Alice (level 5) and Trudy (banned) are there when the bot
    # enters; Carol has no access-list entry.
    log, port = start_server(procs, args.server, BOT, password, ["Alice", "Trudy", "Carol"], seen)

    program_dir = os.path.realpath(os.path.join(workdir, "program"))
    os.makedirs(program_dir)
    config_before = prepare_program_dir(program_dir, args.bot, port)
    r = subprocess.run([args.password_tool, "set", program_dir, password], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise Failure(f"could not store the password in the Secret Service: {r.stderr.strip()} "
                      "(run this test through tests/storage/with_keyring)")

    display = Display(procs)
    env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    bot_err = open(os.path.join(workdir, "bot.log"), "w")
    bot_proc = procs.start("brainwick", [os.path.join(program_dir, "brainwick")], env=env, cwd=workdir,
                           stdout=bot_err, stderr=subprocess.STDOUT)
    window = display.find_window("^Ostrand Brainwick", 30)
    if window is None:
        raise Failure("the main window did not appear within 30 s")
    display.xdotool("windowsize", "--sync", window, "720", "470", check=False)

    bot = Bot(log)
    questions = read_questions(os.path.join(program_dir, "questions", "trivia.dat"))

    # --- Main, Connect ---------------------------------------------------
    connect = None
    for _ in range(3):
        display.keys(window, "alt+m", "c")
        found = log.wait(lambda e: e.get("event") == "connect", 5)
        if found:
            connect = found[1]
            break
    if connect is None:
        raise Failure("Alt+M, C did not make the bot connect. The server saw:\n" + log.transcript())
    logon = bot.event("logon", 15, "the bot to log on")
    if logon["args"] != f"{BOT} PXES":
        raise Failure(f"expected the logon '{BOT} PXES' (account and Brood War), the server saw '{logon['args']}'")
    greeting_ms, _ = bot.said(re.escape("Hello from Brainwick."), 10, "the greeting")
    check_gap(connect["ms"], greeting_ms, 2000, "greeting after the connection", late_ms=2000)

    # --- Channel presence and commands -----------------------------------
    log.send("join Bob")
    log.send("join Mallory")
    bot.said(re.escape("/ban Mallory"), 10, "the ban of Mallory, who joins with the ban mark")
    # Carol is not listed: her command must go unanswered, so the next line
    # is the answer to Alice's whisper.
    log.send("talk Carol !score")
    log.send("whisper Alice !score")
    bot.said(re.escape("Alice has 4 points."), 10, "Alice's score, asked by whisper, answered in the channel")
    log.send("talk Alice !whois Bob")
    bot.said(re.escape("Bob has access 1."), 10, "Bob's access level")
    log.send("talk Alice !ban Eve")
    ban_ms, _ = bot.said(re.escape("/ban Eve"), 10, "the ban command's template")

    # --- A game started by command ---------------------------------------
    # The game keeps the channel's time: each of its waits starts when the
    # bot's line before it reached the server, however long that line waited
    # in the bot's flood queue. So every gap is measured from that line.
    log.send("talk Alice !start trivia")
    started_ms, _ = bot.said(re.escape("Trivia started!"), 10, "the Start template")
    q_ms, m = bot.said(r"Q: (.*)", 15, "the first question")
    check_gap(started_ms, q_ms, 5000, "first question after the start command")
    answer = questions.get(m.group(1))
    if answer is None:
        raise Failure(f"the question {m.group(1)!r} is not in the set")

    shown, last_ms = set(), q_ms
    for n in (1, 2):
        hint_ms, m = bot.said(r"Hint: (.*)", 10, f"hint {n}")
        check_gap(last_ms, hint_ms, HINT_DELAY, f"hint {n}")
        shown = check_hint(m.group(1), answer, n, shown)
        last_ms = hint_ms

    # Trudy carries the ban mark: her right answer counts for nothing. Bob
    # is wrong. Alice is right in other letter case.
    log.send(f"talk Trudy {answer}")
    log.send("talk Bob definitely not it")
    log.send(f"talk Alice {answer.swapcase()}")
    bot.said(re.escape(f"Alice got it: {answer}. Score: 5"), 10, "the UserAnswer template for Alice")
    bot.said(re.escape("Alice reached 5 points: Bronze Brain"), 10, "the score award for 5")
    # Three lines at once after a question and two hints: the flood quota
    # holds the last ones back, and the pause runs from the last of them.
    announced_ms, _ = bot.said(re.escape("Alice answered 1 in a row: Off the mark"), 10, "the run award for 1")
    time.sleep(1.0)  # let the window paint the last lines
    if args.screenshot:
        display.screenshot(window, args.screenshot)

    q2_ms, m = bot.said(r"Q: (.*)", 25, "the next question after a correct answer")
    check_gap(announced_ms, q2_ms, 15000, "next question after the correct answer")
    answer2 = questions.get(m.group(1))
    if answer2 is None:
        raise Failure(f"the question {m.group(1)!r} is not in the set")
    shown, last_ms = set(), q2_ms
    for n in (1, 2, 3):
        hint_ms, m = bot.said(r"Hint: (.*)", 10, f"hint {n} of the second question")
        check_gap(last_ms, hint_ms, HINT_DELAY, f"hint {n} of the second question")
        shown = check_hint(m.group(1), answer2, n, shown)
        last_ms = hint_ms
    timeup_ms, _ = bot.said(re.escape(f"Time is up! The answer was {answer2}."), 10, "the time-up")
    check_gap(last_ms, timeup_ms, HINT_DELAY, "time-up after the last hint")
    # Too late: the question is closed, so the next line is the next question.
    log.send(f"talk Bob {answer2}")
    q3_ms, _ = bot.said(r"Q: (.*)", 15, "the next question after the time-up")
    check_gap(timeup_ms, q3_ms, QUESTION_DELAY, "next question after a time-up")
    log.send("talk Alice !stop")
    bot.said(re.escape("Trivia stopped."), 10, "the Stop template")
    # Long enough for the next hint, and for the bot's flood quota to
    # recover, so that the next Start line leaves at once and can be timed.
    bot.silent(6.5, "the game is stopped")

    # --- A game started from the menu --------------------------------------
    # Each item of the menu has a letter of its own: Alt+T, S runs Start Trivia.
    display.keys(window, "alt+t", "s")
    prompt = display.find_window("^Start Trivia$", 10)
    if prompt is None:
        raise Failure("Alt+T, S did not open the Start Trivia prompt")
    display.keys(prompt, "Return")  # the proposed "trivia"
    start_ms, _ = bot.said(re.escape("Trivia started!"), 10, "the Start template after Start Trivia")
    q_ms, _ = bot.said(r"Q: (.*)", 15, "the first question after Start Trivia")
    check_gap(start_ms, q_ms, 5000, "first question after Start Trivia")
    log.send("talk Alice !stop")
    bot.said(re.escape("Trivia stopped."), 10, "the Stop template")
    bot.silent(2 * HINT_DELAY / 1000 + 1, "the game is stopped again")

    # --- The password stays secret ---------------------------------------
    # Logged on with it, the running program must not show it anywhere an
    # onlooker could read: its arguments, its environment.
    for what in ("cmdline", "environ"):
        with open(f"/proc/{bot_proc.pid}/{what}", "rb") as f:
            if password.encode() in f.read():
                raise Failure(f"the password shows in the program's {what}")

    # --- Main, Exit, and the files it leaves --------------------------------
    display.keys(window, "alt+m", "x")
    try:
        bot_proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("Alt+M, X did not end the program within 15 s")
    for name in ("commands.ini", "userscores.ini"):
        compare_file(os.path.join(program_dir, name), open(os.path.join(HERE, "expected", name), "rb").read())
    # Exit keeps the window's size and place, in a section of its own;
    # nothing else of config.ini changes.
    config_after = open(os.path.join(program_dir, "config.ini"), "rb").read()
    window_at = config_after.find(b"[Window]\r\n")
    placement = rb"\[Window\]\r\nX=-?\d+\r\nY=-?\d+\r\nWidth=\d+\r\nHeight=\d+\r\nMaximized=(yes|no)\r\n"
    if window_at < 0 or not re.fullmatch(placement, config_after[window_at:]):
        raise Failure(f"Exit left no [Window] section at the end of config.ini: {config_after!r}")
    compare_file(os.path.join(program_dir, "config.ini"), config_before + config_after[len(config_before):])
    if config_after[len(config_before):].lstrip(b"\r\n") != config_after[window_at:]:
        raise Failure(f"config.ini changed beyond its [Window] section: {config_after!r}")
    # Nor in its output, nor in any file of its program directory.
    bot_err.flush()
    leaks = [os.path.join(root, name)
             for root, _, names in os.walk(workdir) for name in names
             if not name.startswith("Xvfb") and password.encode() in open(os.path.join(root, name), "rb").read()]
    if leaks:
        raise Failure("the password was written in the clear to: " + ", ".join(leaks))
    refused = [e["raw"] for e in log.entries if e.get("event") in ("refused", "flood-disconnect")]
    if refused:
        raise Failure("the server's flood rule hit the bot:\n" + "\n".join(refused))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bot", required=True)
    p.add_argument("--server", required=True)
    p.add_argument("--password-tool", required=True)
    p.add_argument("--screenshot", help="where to save a picture of the window during the game")
    args = p.parse_args()

    missing = [t for t in ("Xvfb", "xdotool", "import") if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP

    seen = []  # the server's log, for the report
    return run_test("brainwick-e2e-", lambda procs, workdir: run(args, procs, workdir, seen), transcripts(seen))


def transcripts(seen):
    """A report for run_test: the server's transcript (seen[0], once the
    test has one) and the program's output in bot.log."""
    def report(workdir):
        if seen:
            print("The whole server transcript:\n" + seen[0].transcript(0, 200))
        bot_log = os.path.join(workdir, "bot.log")
        if os.path.exists(bot_log):
            print("The program's own output:\n" + open(bot_log, errors="replace").read()[-3000:])
    return report


def run_test(prefix, body, report):
    """body(procs, workdir) in a throwaway folder; prints PASS or FAIL and
    returns the exit status. Whatever it started is ended and its folder
    removed however it ends; report(workdir) adds what helps after a failure."""
    procs = Processes()
    # A terminating test runner still gets every process cleaned up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    workdir = tempfile.mkdtemp(prefix=prefix)
    began = time.monotonic()
    try:
        body(procs, workdir)
        print(f"PASS in {time.monotonic() - began:.1f} s")
        return 0
    except Exception as f:  # a Failure, or a tool that broke or hung
        if not isinstance(f, Failure):
            import traceback
            traceback.print_exc()
        print(f"FAIL after {time.monotonic() - began:.1f} s: {f}")
        report(workdir)
        return 1
    finally:
        procs.stop_all()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
