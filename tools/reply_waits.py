#!/usr/bin/env python3
"""How long replies wait during a game, on a real chat server (PvPGN), for
checks by hand.

Starts the bot headless in a throwaway program folder (the sample settings
and question set, ten players with 10-letter names in the score table) and
three scripted players (chatplayers). User1 starts the game; 1 s after each
question User1 asks "!top 10" and User2 and User3 ask "!score". Prints each
reply's wait, from the ask as the player sent it to the last piece the first
player heard, and how the hints kept their time.

Usage: reply_waits.py --server HOST:PORT [--build DIR] [--questions N]
                      [--hint-delay MS] [--question-delay MS] [--margin MS]
                      [--encoding NAME]
"""
import argparse
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "data", "sample")
BOT = "TriviaBot"
PLAYERS = ["User1", "User2", "User3"]
PASSWORD = "replies-check"


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)


def program_folder(args):
    folder = tempfile.mkdtemp(prefix="reply-waits-")
    shutil.copytree(os.path.join(SAMPLE, "questions"), os.path.join(folder, "questions"))
    shutil.copy(os.path.join(SAMPLE, "awards.ini"), folder)
    with open(os.path.join(SAMPLE, "config.ini"), encoding="utf-8") as f:
        config = f.read()
    config = re.sub(r"(?m)^Username=.*$", "Username=" + BOT, config)
    config = re.sub(r"(?m)^Server=.*$", "Server=" + args.server, config)
    config = re.sub(r"(?m)^Owner=.*$", "Owner=User1", config)
    config = re.sub(r"(?m)^HintDelay=.*$", "HintDelay=%d" % args.hint_delay, config)
    config = re.sub(r"(?m)^QuestionDelay=.*$", "QuestionDelay=%d" % args.question_delay, config)
    config = re.sub(r"(?m)^Connect=.*$", "Connect=", config)
    config += "\n[Connection]\nCreateAccount=yes\n"
    if args.margin is not None:
        config += "FloodMarginMs=%d\n" % args.margin
    if args.encoding:
        config += "Encoding=%s\n" % args.encoding
    write(os.path.join(folder, "config.ini"), config)
    write(os.path.join(folder, "commands.ini"),
          "[UserAccess]\nUser1=5\nUser2=0\nUser3=0\n\n[Commands]\nscore=0\ntop=0\nstart=5\nstop=5\n")
    scores = "".join("Player%s=%d\n" % (chr(ord("a") + i) * 4, 90 - 7 * i) for i in range(10))
    write(os.path.join(folder, "userscores.ini"), "[UserScores]\n" + scores)
    password = os.path.join(folder, "password")
    with open(password, "w") as f:
        f.write(PASSWORD + "\n")
    os.chmod(password, 0o600)
    return folder, password


def reader(stream, lines):
    for raw in stream:
        lines.put(raw.rstrip("\n"))
    lines.put(None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--questions", type=int, default=3)
    parser.add_argument("--hint-delay", type=int, default=7000)
    parser.add_argument("--question-delay", type=int, default=15000)
    parser.add_argument("--margin", type=int)
    parser.add_argument("--encoding")
    args = parser.parse_args()

    folder, password = program_folder(args)
    bot_log = open(os.path.join(folder, "bot.log"), "w")
    bot = subprocess.Popen([os.path.join(args.build, "brainwick"), "--dir", folder, "--headless", "--connect",
                            "--password-file", password], stdout=bot_log, stderr=subprocess.STDOUT)
    players = subprocess.Popen([os.path.join(args.build, "chatplayers"), "--server", args.server, "--channel",
                                "Trivia", "--create"] + sum((["--player", p + ":" + PASSWORD] for p in PLAYERS), []),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8",
                               errors="replace")
    lines = queue.Queue()
    threading.Thread(target=reader, args=(players.stdout, lines), daemon=True).start()

    def say(player, text):
        players.stdin.write("say %s %s\n" % (player, text))
        players.stdin.flush()

    heard = []      # (ms, text) of the bot's lines
    said = {}       # (player, text) -> ms, the last time said
    asks = []       # (ms of the ask, question number)
    ready = False
    started = False
    questions = 0
    ask_at = None
    deadline = time.time() + 60 + args.questions * (4 * args.hint_delay + args.question_delay + 30000) / 1000
    end_at = None
    try:
        while time.time() < deadline:
            if ask_at is not None and time.time() >= ask_at:
                ask_at = None
                say("User1", "!top 10")
                say("User2", "!score")
                say("User3", "!score")
            if ready and not started and time.time() > ready_at + 3:
                started = True
                say("User1", "!start trivia")
            if end_at is not None and time.time() >= end_at:
                break
            try:
                line = lines.get(timeout=0.05)
            except queue.Empty:
                continue
            if line is None:
                break
            ms, _, rest = line.partition(" ")
            ms = int(ms)
            if rest == "* ready":
                ready, ready_at = True, time.time()
            elif rest.startswith("said "):
                player, _, text = rest[5:].partition(": ")
                said[(player, text)] = ms
                if player == "User1" and text == "!top 10":
                    asks.append((ms, questions))
            elif rest.startswith("heard %s: " % BOT):
                text = rest[len("heard %s: " % BOT):]
                heard.append((ms, text))
                if text.startswith("Question: "):
                    questions += 1
                    if questions <= args.questions:
                        ask_at = time.time() + 1.0
                    elif end_at is None:
                        end_at = time.time() + 20.0
            elif rest.startswith("* "):
                print("  (%s)" % rest[2:])
    finally:
        try:
            say("User1", "!stop")
            time.sleep(1)
            players.stdin.write("quit\n")
            players.stdin.flush()
        except OSError:
            pass
        players.wait(timeout=10)
        bot.terminate()
        bot.wait(timeout=10)

    print("Server %s, HintDelay %d, QuestionDelay %d%s%s" % (
        args.server, args.hint_delay, args.question_delay,
        "" if args.margin is None else ", FloodMarginMs %d" % args.margin,
        "" if not args.encoding else ", Encoding " + args.encoding))
    # A user's replies keep their order: the n-th answer to each user goes
    # with the n-th ask. The list's last piece is the one naming the tenth player.
    tops = [ms for ms, text in heard if "Playerjjjj" in text]
    firsts = [ms for ms, text in heard if text.startswith("Top scores: ")]
    answers = {user: [ms for ms, text in heard if text.startswith(user + " has ")] for user in ("User2", "User3")}
    fmt = lambda n, times, asked: "never" if n >= len(times) else "%.1f s" % ((times[n] - asked) / 1000)
    for n, (asked, _) in enumerate(asks):
        print("question %d: !top 10 %s (its first piece %s), !score %s and %s" % (
            n + 1, fmt(n, tops, asked), fmt(n, firsts, asked), fmt(n, answers["User2"], asked),
            fmt(n, answers["User3"], asked)))
    game = [(ms, text) for ms, text in heard
            if text.startswith(("Question: ", "Hint: ", "Time is up", "Trivia "))]
    late = [ms - prev - args.hint_delay for (prev, _), (ms, text) in zip(game, game[1:]) if text.startswith("Hint: ")]
    if late:
        print("hints: %d, each %d to %d ms after the hint delay (as the first player heard them)" % (
            len(late), min(late), max(late)))
    late = [ms - prev - args.question_delay for (prev, before), (ms, text) in zip(game, game[1:])
            if text.startswith("Question: ") and before.startswith("Time is up")]
    if late:
        print("questions after a time-up: %d, each %d to %d ms after the question delay" % (
            len(late), min(late), max(late)))
    bot_log.close()
    with open(os.path.join(folder, "bot.log"), encoding="utf-8", errors="replace") as f:
        refused = [line for line in f if "quota" in line]
    print("the server's quota messages to the bot: %d" % len(refused))
    print("program folder: %s" % folder)


if __name__ == "__main__":
    main()
