#!/usr/bin/env python3
"""The real program without a display on the Battle.net chat API.

The bot is started with --headless --connect --dir DIR --password-file FILE,
FILE holding the API key and Server the ws:// URL of the loopback service
(chatapiserver). It must enter as "[B]triviabot", ban a user who joins with
the ban mark and kick whom a listed user's !kick names; a listed user starts a
question, a player whose name changes on the way out through a code page
answers it and the listed user answers the next: every line of the bot's
reaches the service as a request, each name as the player has it. A line the
rate limit refuses is said again. SIGTERM in the middle of the game ends the
run with exit code 0 and a hang-up the service sees. A key the service does
not know, one it revoked, and a wss:// service whose certificate the
system's store does not trust, end a run with exit code 3 and one line that
says why.

Exit status: 0 passed, 1 failed.
"""
import argparse
import os
import re
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from acceptance import BOT, Bot, Failure, read_questions, run_test, start_server_with  # noqa: E402
from headless import end_with, prepare_program_dir, report_errors, run_once, start_bot  # noqa: E402

TOON = "[B]" + BOT.lower()
CHANNEL = "Op Brainwick"
# Fullwidth solidus, fraction slash, division slash and an accent that
# Windows-1252 would keep while the rest became "/" or "?".
PLAYER = "Zo\u00eb\uff0f\u2044\u2215x"


def api_program_dir(root, port, url=None):
    prepare_program_dir(root, port)
    config = os.path.join(root, "config.ini")
    data = open(config, "rb").read()
    plain = b"Server=127.0.0.1:%d" % port
    if plain not in data:
        raise Failure("the test's config.ini no longer names the server as 127.0.0.1:@PORT@")
    url = url or f"ws://127.0.0.1:{port}/v1/rpc/chat"
    open(config, "wb").write(data.replace(plain, b"Server=" + url.encode()))


def key_file(workdir, name, key):
    path = os.path.join(workdir, name)
    open(path, "w").write(key + "\n")
    os.chmod(path, 0o600)
    return path


def check_refused(bot, program_dir, keyfile, what, expect="key"):
    try:
        r = run_once(bot, ["--headless", "--connect", "--dir", program_dir, "--password-file", keyfile], timeout=60)
    except subprocess.TimeoutExpired as e:
        raise Failure(f"{what}: the bot did not end within 60 s; it wrote:\n{e.stdout}\n{e.stderr}")
    said = [line for line in r.stderr.splitlines() if line.startswith("brainwick: not connecting: ")]
    if r.returncode != 3 or len(said) != 1 or "exit code 3" not in said[0] or expect not in said[0].lower():
        raise Failure(f"{what}: expected exit code 3 and one line on stderr naming the {expect}, got "
                      f"{r.returncode}; stderr {r.stderr!r}")


def run(args, procs, workdir):
    key = "key-" + os.urandom(8).hex()
    log, port = start_server_with(procs, [args.server, "--port", "0", "--key", f"{key}:{BOT}", "--channel", CHANNEL,
                                          "--user", "Alice:W2BN", "--user", "Carol", "--user", PLAYER], [])
    program_dir = os.path.join(workdir, "program")
    api_program_dir(program_dir, port)
    secret = key_file(workdir, "key", key)
    questions = read_questions(os.path.join(program_dir, "questions", "trivia.dat"))

    proc, out = start_bot(procs, args.bot, program_dir, secret, workdir, "brainwick", ["--connect"])
    bot = Bot(log, TOON)

    def moderation(what, timeout, why):
        kind, name = what.split(" ", 1)
        if log.wait(lambda e: e.get("event") == kind and e["args"] == f"{name} by {TOON}", timeout, bot.cursor) is None:
            raise Failure(f"expected {why} ('{what} by {TOON}'):\n{log.transcript(bot.cursor)}")
    logon = bot.event("logon", 20, "the bot to enter the channel")
    if logon["args"] != f"{TOON} API":
        raise Failure(f"expected the logon '{TOON} API', the service saw '{logon['args']}'")
    bot.said(re.escape("Hello from Brainwick."), 10, "the greeting")
    # Moderation goes by the API's own requests: the ban of a user who joins
    # with the ban mark, and a listed user's !kick.
    log.send("join Mallory")
    moderation("ban Mallory", 10, "the ban of Mallory, who joins with the ban mark")
    log.send("talk Alice !kick Carol")
    moderation("kick Carol", 10, "the kick Alice asked for")
    log.send("talk Alice !start trivia")
    bot.said(re.escape("Trivia started!"), 10, "the Start template")

    def question(what):
        # After the game's line, an award for the answer may come first.
        m = None
        while m is None or m.group(1) is None:
            # A correct answer's next question comes 15 s after it.
            _, m = bot.said(r"Q: (.*)|.* answered \d+ in a row: .*", 25, what)
        answer = questions.get(m.group(1))
        if answer is None:
            raise Failure(f"the question {m.group(1)!r} is not in the set")
        return answer

    answer = question("the first question")
    log.send(f"talk {PLAYER} {answer}")
    bot.said(re.escape(f"{PLAYER} got it: {answer}. Score: 1"), 10, "the UserAnswer template, the name unchanged")
    answer = question("the second question")
    # The service's rate limit refuses the next line once: it must still
    # reach the channel.
    log.send("refuse 1 6 8")
    log.send(f"talk Alice {answer}")
    refused = log.wait(lambda e: e.get("event") == "refused", 10, bot.cursor)
    if refused is None or not refused[1]["args"].startswith(f"{TOON}: Alice got it: "):
        raise Failure(f"expected the service to refuse the answer's line once:\n{log.transcript(bot.cursor)}")
    bot.cursor = refused[0] + 1
    # The award lines behind it were on their way already and may come
    # first; the refused line itself must still come, once.
    again = log.wait(lambda e: e.get("account") == TOON and e["text"] == refused[1]["args"].split(": ", 1)[1], 20,
                     bot.cursor)
    if again is None:
        raise Failure(f"the line the rate limit refused was not said again:\n{log.transcript(refused[0])}")

    end_with(proc, out, signal.SIGTERM, "SIGTERM")
    if log.wait(lambda e: e.get("event") == "disconnect", 5, bot.cursor) is None:
        raise Failure("the service saw no hang-up after SIGTERM:\n" + log.transcript())
    if not any(CHANNEL in line for line in out.lines):
        raise Failure(f"the log never named the key's channel {CHANNEL!r}:\n" + "\n".join(out.lines))
    scores = open(os.path.join(program_dir, "userscores.ini"), "rb").read().decode("utf-8")
    for entry in (f"{PLAYER}=1", "Alice=5"):
        if entry not in scores:
            raise Failure(f"userscores.ini lacks {entry}: {scores!r}")

    # --- Keys the service refuses: exit code 3, nothing retried ------------
    check_refused(args.bot, program_dir, key_file(workdir, "unknown-key", "not-" + key), "an unknown key")
    log.send(f"revoke {key}")
    check_refused(args.bot, program_dir, secret, "a revoked key")
    if sum(1 for e in log.entries if e.get("event") == "logon") != 1:
        raise Failure("a refused key still entered the channel:\n" + log.transcript())

    # --- wss:// with a certificate the system's store does not trust ------
    tls = os.path.join(args.fixtures, "tls")
    secure_log, secure_port = start_server_with(procs, [args.server, "--port", "0", "--key", f"{key}:{BOT}", "--tls",
                                                        os.path.join(tls, "server.pem"),
                                                        os.path.join(tls, "server.key")], [])
    url = secure_log.wait(lambda e: e["raw"].startswith("url wss://"), 5)
    if url is None:
        raise Failure("chatapiserver --tls did not report its wss:// URL")
    untrusted = os.path.join(workdir, "untrusted")
    api_program_dir(untrusted, secure_port, url[1]["raw"].split(" ", 1)[1])
    check_refused(args.bot, untrusted, secret, "a certificate the system does not trust", "certificate")
    if secure_log.wait(lambda e: e.get("event") == "logon", 1) is not None:
        raise Failure("the key reached a service whose certificate did not check out")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bot", required=True)
    p.add_argument("--server", required=True, help="chatapiserver")
    p.add_argument("--fixtures", required=True, help="tests/fixtures, for its test certificate")
    args = p.parse_args()
    return run_test("brainwick-headless-api-", lambda procs, workdir: run(args, procs, workdir), report_errors)


if __name__ == "__main__":
    sys.exit(main())
