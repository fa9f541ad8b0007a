#!/usr/bin/env python3
"""The leaderboard page as a browser and a checker see it.

`brainwick --export-html DIR --dir PROGRAMDIR` writes the page from a score
table full of hostile names; HTML Tidy finds nothing to report in it, and
headless Chromium renders it with every name shown as text, the chart's
bars present and nothing run or fetched. With the tops of the day and the
year kept, the page shows them beside the week's and the month's. Also the
bad input of the option.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.
"""
import argparse
import datetime
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TOOLS = ["chromium", "tidy"]
# Flags that keep Chromium off the network and out of any profile of its own.
CHROMIUM = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync"]
HOSTILE = ["<script>alert(1)</script>", "Bob & \"Co\"", "O'Neil", "<img src onerror>",
           "%1 and %2", "Zoë", "Łukasz", "</td></tr></table>"]


class Failure(Exception):
    pass


class Dom(html.parser.HTMLParser):
    """Elements by tag and the text of every table cell and chart label."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = {}
        self.cells = []
        self.labels = []
        self.bars = 0
        self._open = None

    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        classes = dict(attrs).get("class", "") or ""
        if tag == "rect" and "bar" in classes.split():
            self.bars += 1
        if tag == "td" or (tag == "text" and "label" in classes.split()):
            self._open = (tag, [])

    def handle_endtag(self, tag):
        if self._open and self._open[0] == tag:
            text = "".join(self._open[1])
            (self.cells if tag == "td" else self.labels).append(text)
            self._open = None

    def handle_data(self, data):
        if self._open:
            self._open[1].append(data)


def run(arguments, timeout=60):
    return subprocess.run(arguments, capture_output=True, text=True, timeout=timeout)


def chromium(url, work, *mode):
    profile = tempfile.mkdtemp(dir=work)
    return run(["chromium", *CHROMIUM, f"--user-data-dir={profile}", *mode, url], timeout=120)


def program_dir(work):
    pd = os.path.join(work, "program")
    os.makedirs(pd)
    with open(os.path.join(pd, "config.ini"), "w", encoding="utf-8", newline="") as f:
        f.write("[BotSettings]\r\nHomeChannel=Clan <Brainy> & 'Friends'\r\n")
    scores = [(name, 100 - i) for i, name in enumerate(HOSTILE)]
    scores += [(f"player{i:02d}", 60 - i) for i in range(60)]
    with open(os.path.join(pd, "userscores.ini"), "w", encoding="utf-8", newline="") as f:
        f.write("[UserScores]\r\n")
        for name, score in scores:
            f.write(f"{name}={score}\r\n")
    ranked = sorted(((s, n) for n, s in scores if s > 0), key=lambda e: (-e[0], e[1].lower(), e[1]))
    return pd, [n for _, n in ranked[:50]]


def check_page(bot, work):
    pd, top = program_dir(work)
    out = os.path.join(work, "site")
    r = run([bot, "--export-html", out, "--dir", pd])
    if r.returncode != 0 or r.stderr:
        raise Failure(f"--export-html ended with {r.returncode}: {r.stderr!r}")
    page = os.path.join(out, "index.html")
    if not os.path.isfile(page):
        raise Failure("no index.html was written")

    r = run(["tidy", "-q", "-e", page])
    if r.returncode != 0 or r.stderr.strip():
        raise Failure("tidy finds fault with the page:\n" + r.stderr)

    url = "file://" + page
    r = chromium(url, work, "--dump-dom")
    if r.returncode != 0 or "</html>" not in r.stdout:
        raise Failure(f"chromium --dump-dom ended with {r.returncode}: {r.stderr[-2000:]!r}")
    dom = Dom()
    dom.feed(r.stdout)
    for tag in ("script", "img", "iframe", "link", "object"):
        if dom.tags.get(tag):
            raise Failure(f"the rendered page has a <{tag}> element")
    if dom.tags.get("svg") != 1 or dom.bars != 50:
        raise Failure(f"expected one chart of 50 bars, found {dom.tags.get('svg')} charts and {dom.bars} bars")
    names = [cell for cell in dom.cells if cell in top]
    if names != top:
        raise Failure(f"the table's names differ from the top 50:\n{names}\n{top}")
    labels = [f"{i + 1}. {name}" for i, name in enumerate(top)]
    if dom.labels != labels:
        raise Failure(f"the chart's labels differ:\n{dom.labels}\n{labels}")
    missing = [n for n in HOSTILE if n not in dom.cells]
    if missing:
        raise Failure(f"names not shown as text: {missing}")

    shot = os.path.join(work, "page.png")
    r = chromium(url, work, f"--screenshot={shot}", "--window-size=1000,1600")
    with open(shot, "rb") as f:
        head = f.read(8)
    if r.returncode != 0 or head != b"\x89PNG\r\n\x1a\n" or os.path.getsize(shot) < 20000:
        raise Failure(f"chromium could not take a picture of the page: {r.returncode} {r.stderr[-2000:]!r}")


def check_periods(bot, work):
    pd = os.path.join(work, "periods")
    os.makedirs(pd)
    today = datetime.date.today()
    with open(os.path.join(pd, "config.ini"), "w", encoding="utf-8", newline="") as f:
        f.write("[Game]\r\nDayAndYearTops=yes\r\n")
    with open(os.path.join(pd, "stats.ini"), "w", encoding="utf-8", newline="") as f:
        f.write(f"[Day {today.isoformat()}]\r\n<b>Daisy</b>=3\r\n[Year {today.year:04d}]\r\nYves=40\r\n")
    out = os.path.join(work, "periods-site")
    r = run([bot, "--export-html", out, "--dir", pd])
    if r.returncode != 0 or r.stderr:
        raise Failure(f"--export-html of the periods ended with {r.returncode}: {r.stderr!r}")
    page = os.path.join(out, "index.html")
    r = run(["tidy", "-q", "-e", page])
    if r.returncode != 0 or r.stderr.strip():
        raise Failure("tidy finds fault with the page of the periods:\n" + r.stderr)
    text = open(page, encoding="utf-8").read()
    order = [text.find(f'<section id="{period}">') for period in ("day", "week", "month", "year")]
    if -1 in order or order != sorted(order):
        raise Failure(f"expected the day, week, month and year in that order, found them at {order}")
    day = text[order[0]:order[1]]
    if f"Today ({today.isoformat()})" not in day or "<td>&lt;b&gt;Daisy&lt;/b&gt;</td>" not in day:
        raise Failure("the day's top does not show today's player as text:\n" + day)
    if "<td>Yves</td><td class=\"n\">40</td>" not in text[order[3]:]:
        raise Failure("the year's top does not show this year's player")


def check_bad_input(bot, work):
    plain = os.path.join(work, "plainfile")
    open(plain, "w").write("not a folder")
    cases = [
        ("a missing program folder", ["--export-html", os.path.join(work, "out"), "--dir",
                                      os.path.join(work, "nowhere")], "no program folder"),
        ("a DIR that cannot be made", ["--export-html", plain + "/site", "--dir", work], "cannot make the folder"),
        ("--export-html with --connect", ["--export-html", work, "--connect"], "--export-html takes only --dir"),
    ]
    for what, arguments, expect in cases:
        r = run([bot, *arguments])
        lines = r.stderr.strip().splitlines()
        if r.returncode != 2 or len(lines) != 1 or expect not in lines[0] or r.stdout:
            raise Failure(f"{what}: expected exit code 2 and one line with {expect!r}, "
                          f"got {r.returncode}, {r.stderr!r}, {r.stdout!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bot", required=True)
    args = parser.parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    work = tempfile.mkdtemp(prefix="brainwick-page-")
    try:
        check_page(args.bot, work)
        check_periods(args.bot, work)
        check_bad_input(args.bot, work)
    except Failure as e:
        print("FAIL:", e)
        print("kept for a look:", work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
