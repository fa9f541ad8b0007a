#!/usr/bin/env python3
"""A first look at Brainwick: the bot on the loopback chat server with a few
simulated players.

Starts the server, prepares a throwaway program directory next to the build
(config.ini pointing at the server, an access list and awards; the bot seeds
it, as it does the per-user folder, with the sample sets trivia and mixed
and readme.txt), stores the demo account's password and opens the bot's
window. With --chat api the server is a loopback Battle.net chat API
(JSON over a WebSocket) instead, the bot's Server a ws:// URL and its
password the demo's API key. The operator chooses Main, Connect; the players start a short match
of the mixed set themselves (plain questions, KAOS questions and scrambles,
balanced hints, points by the hints given), one asks for a hint now and
then, and Trivia Session, Start Trivia starts another game. Closing the
window ends the demo.

Usage: run_demo.py [--build DIR] [--chat bnet|api]
  (DIR holds brainwick, bnetserver and chatapiserver)
"""
import argparse
import heapq
import os
import queue
import random
import secrets
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BOT = "DemoBot"
# Where the chat API's service puts a bot: its key's channel, here the
# demo's home channel, so the log has no word about another one.
API_CHANNEL = "Brainwick Demo"

# name, chance of knowing an answer, fastest and slowest reply in seconds
PLAYERS = [
    ("Ada", 0.45, 4, 18),
    ("Linus", 0.35, 4, 20),
    ("Grace", 0.40, 5, 18),
    ("Alan", 0.25, 6, 22),
]
CHEERS = ["nice one", "gg", "too fast!", "argh, I had it", "wp", "knew that..."]
SIGHS = ["hm, no idea", "that was hard", "oh, of course!", "next one is mine"]


def read_set(path):
    """The questions of one set: {"plain"|"kaos"|"scramble": ...} as the players meet them."""
    keys = {}
    for line in open(path, encoding="utf-8"):
        key, _, value = line.rstrip("\r\n").partition("=")
        keys[key] = value
    known = {"plain": {}, "kaos": {}, "scramble": {}}
    for key, question in keys.items():
        if not (key.startswith("Question") and key[8:].isdigit()):
            continue
        n = key[8:]
        answer = keys.get("Answer" + n, "")
        kind = keys.get("Kind" + n, "").strip().lower()
        # The first way of writing each answer is the one the players type.
        firsts = [a.split("|")[0].strip() for a in answer.split(";")]
        if kind == "kaos" and len(firsts) > 1:
            known["kaos"][question] = firsts
        elif kind == "scramble":
            known["scramble"]["".join(sorted(firsts[0].lower()))] = firsts[0]
        else:
            known["plain"][question] = firsts[0]
    return known


def read_sets(root, timeout=20):
    """Every set of the program folder, once the bot has seeded it."""
    folder = os.path.join(root, "questions")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not os.path.exists(os.path.join(folder, "mixed.dat")):
        time.sleep(0.2)
    known = {"plain": {}, "kaos": {}, "scramble": {}}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".dat"):
            for kind, entries in read_set(os.path.join(folder, name)).items():
                known[kind].update(entries)
    return known


def speaker(chat):
    """The bot's name in the server's transcript: the chat API names a bot
    "[B]" and its registered name in lower case."""
    return "[B]" + BOT.lower() if chat == "api" else BOT


def api_url(port):
    return f"ws://127.0.0.1:{port}/v1/rpc/chat"


def server_command(exe, chat, password, users):
    """The loopback server `exe` knowing only the demo's account (or key),
    with `users` in its channel."""
    if chat == "api":
        argv = [exe, "--port", "0", "--key", f"{password}:{BOT}", "--channel", API_CHANNEL]
    else:
        argv = [exe, "--port", "0", "--no-create", "--account", f"{BOT}:{password}"]
    for user in users:
        argv += ["--user", user]
    return argv


def prepare_program_dir(root, build, port, delays=None, chat="bnet"):
    """The folder the bot runs in with --dir; `delays` (hint, question, in
    ms) replace the demo's own. On the chat API the Server is the loopback
    service's URL: a ws:// URL to this machine needs no TLS."""
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    # A copy, not a link: the program directory is the executable's folder.
    shutil.copy2(os.path.join(build, "brainwick"), root)
    for name in ("commands.ini", "awards.ini"):
        shutil.copy2(os.path.join(HERE, name), root)
    config = open(os.path.join(HERE, "config.ini"), "rb").read()
    if chat == "api":
        config = config.replace(b"Server=127.0.0.1:@PORT@", b"Server=" + api_url(port).encode())
    config = config.replace(b"@PORT@", str(port).encode())
    if delays:
        config = config.replace(b"HintDelay=6000", b"HintDelay=%d" % delays[0])
        config = config.replace(b"QuestionDelay=8000", b"QuestionDelay=%d" % delays[1])
    open(os.path.join(root, "config.ini"), "wb").write(config)


def store_password(root, build, password):
    """True when the desktop's Secret Service took the password."""
    tool = os.path.join(build, "brainwick_password")
    has_bus = bool(os.environ.get("DBUS_SESSION_BUS_ADDRESS")) or os.path.exists(f"/run/user/{os.getuid()}/bus")
    if not has_bus:
        print("No D-Bus session, so no Secret Service to store the password in.")
    elif os.path.exists(tool):
        try:
            r = subprocess.run([tool, "set", root, password], capture_output=True, text=True, timeout=20)
            if r.returncode == 0:
                return True
            print("No Secret Service to store the password in (" + r.stderr.strip() + ").")
        except subprocess.TimeoutExpired:
            print("The Secret Service did not answer.")
    # The bot reads a Password key from config.ini when the store holds
    # none. Acceptable here only because this is a throwaway account on a
    # server that listens on the loopback interface for this demo alone.
    path = os.path.join(root, "config.ini")
    text = open(path, "rb").read()
    line = ("; Throwaway demo account on the demo's own loopback server: no Secret\r\n"
            "; Service was reachable, so its password sits here in plain text.\r\n"
            "Password=" + password + "\r\n").encode()
    open(path, "wb").write(text.replace(b"[BotSettings]\r\n", b"[BotSettings]\r\n" + line, 1))
    print("Using a Password key in the demo's config.ini instead.")
    return False


class Channel:
    """The simulated players: they hear what the bot says and answer like people."""

    def __init__(self, server, known, bot=BOT):
        self.server = server
        self.bot = bot
        self.known = known
        self.answers = list(known["plain"].values()) + list(known["scramble"].values())
        self.timers = []      # heap of (when, seq, generation, action)
        self.seq = 0
        self.generation = 0   # bumps with every question asked and closed
        self.answer = None    # the plain or scramble answer open now
        self.kaos = []        # the KAOS answers not found yet
        self.tried = set()
        self.arrived = False
        self.hint_asked = False
        self.match_started = False

    def later(self, delay, action, any_time=False):
        self.seq += 1
        heapq.heappush(self.timers, (time.monotonic() + delay, self.seq, None if any_time else self.generation, action))

    def say(self, line):
        try:
            self.server.stdin.write(line + "\n")
            self.server.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def talk(self, name, text):
        return lambda: self.say(f"talk {name} {text}")

    def run_due(self):
        now = time.monotonic()
        while self.timers and self.timers[0][0] <= now:
            _, _, generation, action = heapq.heappop(self.timers)
            if generation is None or generation == self.generation:
                action()
        return self.timers[0][0] - now if self.timers else 1.0

    def guess(self, name, lo, hi, right, answer=None):
        answer = answer or self.answer
        text = answer if right else random.choice([a for a in self.answers if a != answer] or ["no idea"])
        # People type in their own letter case; the bot does not mind.
        text = text.lower() if random.random() < 0.7 else text
        self.tried.add(name)
        self.later(random.uniform(lo, hi), self.talk(name, text))

    def asked(self, answer):
        self.generation += 1
        self.answer = answer
        self.kaos = []
        self.tried = set()
        for name, knows, lo, hi in PLAYERS:
            if random.random() < knows:
                self.guess(name, lo, hi, right=True)
            elif random.random() < 0.5:
                self.guess(name, lo, hi, right=False)
        # Once a game, someone would rather have a hint than guess.
        if not self.hint_asked and random.random() < 0.3:
            self.hint_asked = True
            self.later(random.uniform(7, 9), self.talk(random.choice(PLAYERS)[0], "!hint"))

    def heard(self, who, text):
        if who.startswith("* logon") and not self.arrived:
            self.arrived = True
            # Latecomers, so the channel shows some joins.
            self.later(4, lambda: self.say("join Grace"), any_time=True)
            self.later(11, lambda: self.say("join Alan"), any_time=True)
            self.later(15, self.talk("Ada", "hi bot!"), any_time=True)
            return
        if who != self.bot:
            return
        if text.startswith("Hello, channel!") and not self.match_started:
            # The players start a short match of every kind of question.
            self.match_started = True
            self.later(8, self.talk("Ada", "!start mixed 15"), any_time=True)
        elif text.startswith("Question: "):
            answer = self.known["plain"].get(text[len("Question: "):])
            if answer:
                self.asked(answer)
        elif text.startswith("Unscramble "):
            letters = text[len("Unscramble "):].split(" ", 1)[0]
            answer = self.known["scramble"].get("".join(sorted(letters.lower())))
            if answer:
                self.asked(answer)
        elif text.startswith("KAOS! "):
            question = text[len("KAOS! "):].rsplit(": ", 1)[0]
            self.generation += 1
            self.answer = None
            self.kaos = list(self.known["kaos"].get(question, []))
            # Each player knows an answer or two of the list.
            for name, knows, lo, hi in PLAYERS:
                for answer in random.sample(self.kaos, k=min(len(self.kaos), 2)):
                    if random.random() < knows:
                        self.later(random.uniform(lo, hi), self.talk(name, answer.lower()))
        elif text.startswith("Hint: ") and self.answer:
            # A hint jogs the memory of those who have not answered yet.
            for name, _, lo, hi in PLAYERS:
                if name not in self.tried and random.random() < 0.25:
                    self.guess(name, 2, 8, right=True)
        elif " got it: " in text:
            self.generation += 1
            winner = text.split(" ", 1)[0]
            if random.random() < 0.4:
                other = random.choice([p[0] for p in PLAYERS if p[0] != winner])
                self.later(random.uniform(1, 3), self.talk(other, random.choice(CHEERS)))
            if random.random() < 0.15:
                self.later(random.uniform(2, 5), lambda: self.say(f"whisper {winner} !score"))
        elif " wins the match " in text:
            self.generation += 1
            self.later(2, self.talk(random.choice(PLAYERS)[0], "gg all, that was close"), any_time=True)
        elif text.startswith("Time is up!"):
            self.generation += 1
            if random.random() < 0.4:
                self.later(random.uniform(1, 3), self.talk(random.choice(PLAYERS)[0], random.choice(SIGHS)))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    p.add_argument("--chat", choices=("bnet", "api"), default="bnet",
                   help="the classic binary chat server (the default) or the Battle.net chat API")
    args = p.parse_args()
    build = os.path.abspath(args.build)
    server_exe = "chatapiserver" if args.chat == "api" else "bnetserver"

    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        print("The demo opens the bot's window: run it from a desktop session (no DISPLAY is set).")
        return 1
    for exe in ("brainwick", server_exe):
        if not os.path.exists(os.path.join(build, exe)):
            print(f"{exe} is not built in {build}: run make first.")
            return 1

    # On the chat API this is the demo's key, which the bot keeps where it
    # keeps a password.
    password = secrets.token_hex(8)
    users = ["Ada:STAR", "Linus:W2BN"] if args.chat == "api" else ["Ada", "Linus"]
    server = subprocess.Popen(server_command(os.path.join(build, server_exe), args.chat, password, users),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    lines = queue.Queue()

    def read():
        for raw in server.stdout:
            lines.put(raw.rstrip("\n"))
        lines.put(None)

    threading.Thread(target=read, daemon=True).start()
    first = lines.get(timeout=20)
    if not first or not first.startswith("port "):
        print("The chat server did not start.")
        server.kill()
        return 1
    port = int(first.split()[1])

    root = os.path.join(build, "demo")
    prepare_program_dir(root, build, port, chat=args.chat)
    in_store = store_password(root, build, password)
    transcript = open(os.path.join(root, "server.log"), "w")
    bot = None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        # --dir: the folder is seeded as the per-user one is, with the
        # sample sets and the readme.
        bot = subprocess.Popen([os.path.join(root, "brainwick"), "--dir", root], cwd=root)
        where = f"the chat API at {api_url(port)}" if args.chat == "api" else f"127.0.0.1:{port}"
        print(f"The chat server listens on {where}; players Ada, Linus, Grace and Alan are on their way.")
        print("In the Brainwick window choose Main > Connect: the players start a short match of the set")
        print("\"mixed\" themselves. Trivia Session > Start Trivia starts another game. Close the window")
        print("to end the demo.")
        print(f"(What the server hears is written to {os.path.join(root, 'server.log')}.)")
        channel = Channel(server, read_sets(root), speaker(args.chat))
        while bot.poll() is None:
            wait = channel.run_due()
            try:
                raw = lines.get(timeout=max(0.05, min(wait, 0.5)))
            except queue.Empty:
                continue
            if raw is None:
                print("The chat server ended.")
                break
            transcript.write(raw + "\n")
            transcript.flush()
            rest = raw.split(" ", 1)[1] if " " in raw else ""
            if rest.startswith("* "):
                channel.heard(rest, "")
            else:
                who, _, text = rest.partition(": ")
                channel.heard(who, text)
    except KeyboardInterrupt:
        pass
    finally:
        if bot is not None and bot.poll() is None:
            bot.terminate()
            bot.wait()
        if server.poll() is None:
            server.terminate()
            server.wait()
        if in_store:
            subprocess.run([os.path.join(build, "brainwick_password"), "delete", root],
                           capture_output=True, timeout=20)
    print("Demo over: the server and the players have gone.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
