#!/usr/bin/env python3
"""A long run of the real program against the loopback chat server.

Not part of `make test` (it takes as long as you ask): the bot runs
headless with --connect while two players answer its questions, some right,
some wrong. The server is killed and started again on the same port every
--restart-every seconds, down for --down seconds each time. At the end it
prints, for every restart, how long the bot took to be back in its channel
and to ask its next question, and the bot's resident memory over the run.

    python3 tests/e2e/soak.py --bot build/brainwick --server build/bnetserver --minutes 30

Exit status: 0 when the bot came back after every restart and the game went
on, 1 otherwise.
"""
import argparse
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from acceptance import Failure, Processes, ServerLog, read_questions  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BOT = "TriviaBot"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def rss_kib(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


class Players:
    """Alice and Bob answer every question the bot asks on this server."""

    def __init__(self, log, questions, rng):
        self.log, self.questions, self.rng = log, questions, rng
        self.asked = 0
        self.answered = 0
        self.stop = threading.Event()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        cursor = 0
        while not self.stop.is_set():
            found = self.log.wait(lambda e: e.get("account") == BOT and e["text"].startswith("Q: "), 1, cursor)
            if found is None:
                if self.log.proc.poll() is not None:
                    return
                continue
            cursor = found[0] + 1
            self.asked += 1
            answer = self.questions.get(found[1]["text"][3:])
            time.sleep(self.rng.uniform(0.5, 3))
            try:
                if self.rng.random() < 0.3:
                    self.log.send("talk Bob no idea")
                if answer and self.rng.random() < 0.8:
                    self.log.send(f"talk {self.rng.choice(['Alice', 'Bob'])} {answer}")
                    self.answered += 1
            except (BrokenPipeError, ValueError):
                return


def start_server(procs, server, port, password):
    proc = procs.start("bnetserver", [server, "--port", str(port), "--no-create", "--account", f"{BOT}:{password}",
                                      "--user", "Alice", "--user", "Bob"],
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    log = ServerLog(proc)
    if log.wait_port(20) != port:
        raise Failure(f"bnetserver did not listen on {port}")
    return proc, log


def run(args, procs, workdir):
    rng = random.Random(args.seed)
    port = free_port()
    password = "pw-" + os.urandom(6).hex()
    program = os.path.join(workdir, "program")
    shutil.copytree(os.path.join(HERE, "programdir"), program)
    config = os.path.join(program, "config.ini")
    data = open(config, "rb").read().replace(b"@PORT@", str(port).encode())
    open(config, "wb").write(data)
    questions = read_questions(os.path.join(program, "questions", "trivia.dat"))
    secret = os.path.join(workdir, "password")
    open(secret, "w").write(password + "\n")
    os.chmod(secret, 0o600)

    server, log = start_server(procs, args.server, port, password)
    players = Players(log, questions, rng)
    out = open(os.path.join(workdir, "bot.log"), "w")
    bot = procs.start("brainwick", [args.bot, "--headless", "--connect", "--dir", program, "--password-file", secret],
                      stdout=out, stderr=subprocess.STDOUT,
                      env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if log.wait(lambda e: e.get("account") == BOT and e["text"] == "Hello from Brainwick.", 30) is None:
        raise Failure("the bot did not log on and greet at the start")
    log.send("talk Alice !start trivia")

    start = time.monotonic()
    end = start + args.minutes * 60
    next_restart = start + args.restart_every
    samples = []
    restarts = []
    asked_before = 0
    answered_before = 0
    while time.monotonic() < end:
        samples.append((time.monotonic() - start, rss_kib(bot.pid)))
        if bot.poll() is not None:
            raise Failure(f"the bot ended with {bot.returncode}")
        if time.monotonic() >= next_restart and time.monotonic() + args.down + 120 < end:
            players.stop.set()
            asked_before += players.asked
            answered_before += players.answered
            server.kill()
            server.wait()
            killed = time.monotonic()
            time.sleep(args.down)
            server, log = start_server(procs, args.server, port, password)
            up = time.monotonic()
            players = Players(log, questions, rng)
            logon = log.wait(lambda e: e.get("event") == "logon", 400)
            if logon is None:
                raise Failure("the bot did not come back after a restart")
            back = time.monotonic()
            asked = log.wait(lambda e: e.get("account") == BOT and e["text"].startswith("Q: "), 120)
            if asked is None:
                raise Failure("the game did not go on after a restart:\n" + log.transcript())
            restarts.append({"down_s": up - killed, "back_after_up_s": back - up,
                             "next_question_after_up_s": time.monotonic() - up})
            next_restart = up + args.restart_every
        time.sleep(10)
    samples.append((time.monotonic() - start, rss_kib(bot.pid)))
    bot.send_signal(signal.SIGTERM)
    code = bot.wait(timeout=20)
    players.stop.set()

    print(f"run: {args.minutes} min, {len(restarts)} server restarts, bot exit code {code}")
    for i, r in enumerate(restarts, 1):
        print(f"restart {i}: server down {r['down_s']:.1f} s; bot logged on {r['back_after_up_s']:.1f} s after the "
              f"server came up, next question {r['next_question_after_up_s']:.1f} s after")
    print(f"questions asked: {asked_before + players.asked}, answers typed: {answered_before + players.answered}")
    values = [kib for _, kib in samples if kib]
    third = max(1, len(values) // 3)
    print(f"RSS KiB: first {values[0]}, after the first third {values[third]}, min {min(values)}, max {max(values)}, "
          f"last {values[-1]}")
    log_text = open(os.path.join(workdir, "bot.log")).read()
    print("bot log: " + ", ".join(f"{k} {len(re.findall(p, log_text))}" for k, p in [
        ("reconnect waits", r"Reconnecting in"), ("attempts", r"Reconnecting \(attempt"),
        ("joined channel", r"Joined channel"), ("refused by flood", r"quota has been exceeded")]))
    if code != 0 or len(restarts) < args.restarts:
        raise Failure(f"expected exit code 0 and {args.restarts} restarts")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bot", required=True)
    p.add_argument("--server", required=True)
    p.add_argument("--minutes", type=float, default=30)
    p.add_argument("--restart-every", type=float, default=600, help="seconds between server restarts")
    p.add_argument("--down", type=float, default=20, help="seconds the server stays down")
    p.add_argument("--restarts", type=int, default=2, help="restarts the run must have had")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()
    procs = Processes()
    workdir = tempfile.mkdtemp(prefix="brainwick-soak-")
    try:
        run(args, procs, workdir)
        print("PASS")
        return 0
    except Failure as f:
        print(f"FAIL: {f}")
        print("bot log kept in " + workdir)
        return 1
    finally:
        procs.stop_all()


if __name__ == "__main__":
    sys.exit(main())
