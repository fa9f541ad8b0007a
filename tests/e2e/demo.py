#!/usr/bin/env python3
"""The demo as an operator first meets it, with pictures for the README.

The demo's own program folder (demo/run_demo.py prepares it, with shorter
delays) on a virtual display, the loopback chat server and players who act
by script: the folder is seeded with the sets trivia and mixed and the
readme; the players start a match of the mixed set, one asks for a hint,
and they keep silent until a KAOS question comes, whose answers then win
the match. Pictures of the window at the KAOS question and at the match's
win go where --shots says.

With --chat api the same game is played on the loopback Battle.net chat API
(--server is then chatapiserver): the bot's Server is the service's ws://
URL and its password the API key; the bot must enter as "[B]demobot" and
every line it says must reach the service as a request it accepted. The
one picture, chat-api.png, shows the window at the match's win, at
1366x768.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.
"""
import argparse
import os
import re
import secrets
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "demo"))
from acceptance import SKIP, Display, Failure, run_test, start_server_with, transcripts  # noqa: E402
import run_demo  # noqa: E402

TARGET = 8


def run(args, procs, workdir, seen):
    api = args.chat == "api"
    password = secrets.token_hex(8)
    users = ["Ada:STAR", "Linus:W2BN"] if api else ["Ada", "Linus"]
    log, port = start_server_with(procs, run_demo.server_command(args.server, args.chat, password, users), seen)
    root = os.path.join(workdir, "demo")
    run_demo.prepare_program_dir(root, os.path.dirname(args.bot), port, delays=(1500, 3000), chat=args.chat)
    run_demo.store_password(root, os.path.dirname(args.password_tool), password)
    speaker = run_demo.speaker(args.chat)
    width, height = ("1366", "768") if api else ("860", "520")

    display = Display(procs, "1366x768" if api else "1024x768")
    env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    bot_log = open(os.path.join(workdir, "bot.log"), "w")
    procs.start("brainwick", [os.path.join(root, "brainwick"), "--dir", root], env=env, cwd=root,
                stdout=bot_log, stderr=subprocess.STDOUT)
    window = display.find_window("^Ostrand Brainwick", 30)
    if window is None:
        raise Failure("the main window did not appear within 30 s")
    display.xdotool("windowsize", "--sync", window, width, height, check=False)
    for name in ("questions/trivia.dat", "questions/mixed.dat", "readme.txt"):
        if not os.path.isfile(os.path.join(root, name)):
            raise Failure(f"the demo's folder was not seeded with {name}")
    known = run_demo.read_sets(root)

    display.keys(window, "alt+m", "c")
    cursor = 0

    def next_line(timeout, what):
        nonlocal cursor
        found = log.wait(lambda e: e.get("account") == speaker or e.get("event") == "refused", timeout, cursor)
        if found is None:
            raise Failure(f"expected {what} within {timeout} s. The server saw:\n{log.transcript(cursor)}")
        cursor = found[0] + 1
        if found[1].get("event"):
            raise Failure(f"the server refused a line of the bot's:\n{log.transcript(max(0, cursor - 20))}")
        return found[1]["text"]

    def until(pattern, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            text = next_line(max(1, deadline - time.monotonic()), what)
            if re.search(pattern, text):
                return text

    if api:
        logon = log.wait(lambda e: e.get("event") == "logon", 20)
        if logon is None or logon[1]["args"] != f"{speaker} API":
            raise Failure(f"expected the logon '{speaker} API':\n{log.transcript()}")
    until(r"^Hello, channel!", 20, "the greeting")
    log.send(f"talk Ada !start mixed {TARGET}")
    until(re.escape(f"A match: the first to {TARGET} points wins!"), 15, "the match's start")
    hinted = False
    said = []
    deadline = time.monotonic() + 150
    while time.monotonic() < deadline:
        text = next_line(30, "the game's next line")
        said.append(text)
        kaos = text.startswith("KAOS! ")
        if not hinted and (kaos or text.startswith("Question: ") or text.startswith("Unscramble ")):
            hinted = True
            log.send("talk Linus !hint")
            if kaos:
                said.append(until(r"^Hint: ", 10, "the hint Linus asked for"))
        if kaos:
            question = text[len("KAOS! "):].rsplit(": ", 1)[0]
            answers = known["kaos"].get(question)
            if not answers:
                raise Failure(f"a KAOS question the set does not hold: {text!r}")
            time.sleep(1.0)  # drawn on the window
            if not api:
                display.screenshot(window, os.path.join(args.shots, "demo-kaos.png"))
            # Every answer: after a hint each pays less.
            for answer in answers:
                log.send(f"talk Ada {answer.lower()}")
            won = until(r" wins the match ", 60, "the match's win")
            said.append(won)
            time.sleep(1.0)
            display.screenshot(window, os.path.join(args.shots, "chat-api.png" if api else "demo-match.png"))
            break
    else:
        raise Failure("no KAOS question came in 150 s:\n" + "\n".join(said))
    if not any(t.startswith("Hint: ") for t in said):
        raise Failure("no hint was given, asked for or not:\n" + "\n".join(said))
    if not re.search(rf"^Ada wins the match to {TARGET} with \d+ points! Top 3: 1\. Ada", won):
        raise Failure(f"the match's win reads {won!r}")
    if any("(1 points)" in t for t in said):
        raise Failure("a line says \"(1 points)\"")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bot", required=True)
    p.add_argument("--server", required=True)
    p.add_argument("--password-tool", required=True)
    p.add_argument("--shots", required=True, help="the folder for demo-kaos.png and demo-match.png (chat-api.png)")
    p.add_argument("--chat", choices=("bnet", "api"), default="bnet")
    args = p.parse_args()
    missing = [t for t in ("Xvfb", "xdotool", "import") if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    os.makedirs(args.shots, exist_ok=True)
    seen = []
    return run_test(f"brainwick-demo-{args.chat}-", lambda procs, workdir: run(args, procs, workdir, seen), transcripts(seen))


if __name__ == "__main__":
    sys.exit(main())
