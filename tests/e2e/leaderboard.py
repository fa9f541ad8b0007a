#!/usr/bin/env python3
"""The leaderboard page as a browser and a checker see it.

`brainwick --export-html DIR --dir PROGRAMDIR` writes the page from a score
table full of hostile names; HTML Tidy finds nothing to report in it, and
headless Chromium renders it with every name shown as text, the chart's
bars present and nothing run or fetched. With the tops of the day and the
year kept, the page shows them beside the week's and the month's. Also the
bad input of the option.

Exit status: 0 passed, 1 failed, 77 a tool it needs is missing.

At 360 px (a phone) and at 1920 px the page of 100,000 players, some named
with 15 W, needs no sideways scrolling and its chart's labels keep a size
that can be read; a picture of each goes where --shots says.
"""
import argparse
import base64
import datetime
import json
import time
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


class Browser:
    """Headless Chromium driven over its DevTools pipe: a viewport of any
    width (the window of headless Chromium is never narrower than 500 px)."""

    def __init__(self, flags, work):
        to_chrome_r, self._to_chrome = os.pipe()
        self._from_chrome, from_chrome_w = os.pipe()

        def fds():
            # dup2 onto the same number keeps close-on-exec: clear it.
            os.dup2(to_chrome_r, 3)
            os.dup2(from_chrome_w, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        profile = tempfile.mkdtemp(dir=work)
        self.proc = subprocess.Popen(["chromium", *flags, "--remote-debugging-pipe", f"--user-data-dir={profile}",
                                      "about:blank"], preexec_fn=fds, close_fds=False,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self._buffer = b""
        self._id = 0
        self.events = []
        self.session = None
        page = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Page.enable")

    def _read(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("chromium did not answer")
            chunk = os.read(self._from_chrome, 1 << 20)
            if not chunk:
                raise EOFError("chromium ended")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, **params):
        self._id += 1
        message = {"id": self._id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self._to_chrome, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("id") == self._id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def open(self, url, width, height):
        self.events = []
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                  mobile=width < 600)
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + 30
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            if time.monotonic() > deadline:
                raise TimeoutError("the page did not load")
            self.events.append(self._read())

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", expression=expression, returnByValue=True)["result"]["value"]

    def screenshot(self, path):
        height = self.evaluate("document.scrollingElement.scrollHeight")
        width = self.evaluate("window.innerWidth")
        shot = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                         clip={"x": 0, "y": 0, "width": width, "height": height, "scale": 1})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_chrome)
        os.close(self._from_chrome)


class Dom(html.parser.HTMLParser):
    """Elements by tag and the text of every table cell and chart label."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = {}
        self.cells = []
        self.labels = []
        self.bars = 0
        self.charts = 0
        self._open = None

    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        classes = (dict(attrs).get("class", "") or "").split()
        if tag == "ol" and "chart" in classes:
            self.charts += 1
        if tag == "div" and "bar" in classes:
            self.bars += 1
        if tag == "td" or (tag == "span" and "label" in classes):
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
    if dom.charts != 1 or dom.bars != 50:
        raise Failure(f"expected one chart of 50 bars, found {dom.charts} charts and {dom.bars} bars")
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
    if f"Today, {today.day} {today.strftime('%b')} {today.year}" not in day or "<td>&lt;b&gt;Daisy&lt;/b&gt;</td>" not in day:
        raise Failure("the day's top does not show today's player as text:\n" + day)
    if "<td>Yves</td><td class=\"n\">40</td>" not in text[order[3]:]:
        raise Failure("the year's top does not show this year's player")


def check_widths(bot, work, shots):
    pd = os.path.join(work, "wide")
    os.makedirs(pd)
    today = datetime.date.today()
    year, week, _ = today.isocalendar()
    wide = "W" * 15
    with open(os.path.join(pd, "config.ini"), "w", encoding="utf-8", newline="") as f:
        f.write("[BotSettings]\r\nHomeChannel=Brainwick Demo\r\n[Game]\r\nDayAndYearTops=yes\r\n")
    with open(os.path.join(pd, "userscores.ini"), "w", encoding="utf-8", newline="") as f:
        f.write(f"[UserScores]\r\n{wide}=900\r\nBob=900\r\n{wide}2=850\r\n")
        for i in range(100000):
            f.write(f"player{i:06d}={(i * 7919) % 800 + 1}\r\n")
    with open(os.path.join(pd, "stats.ini"), "w", encoding="utf-8", newline="") as f:
        f.write(f"[Answers]\r\n{wide}=31\r\nBob=5\r\n[BestRun]\r\n{wide}=4\r\n[Fastest]\r\nBob=2345\r\n"
                f"[Week {year}-W{week:02d}]\r\n{wide}=7\r\nBob=7\r\nCarl=2\r\n"
                f"[Day {today.isoformat()}]\r\n{wide}=3\r\n[Year {year}]\r\n{wide}=40\r\n")
    out = os.path.join(work, "wide-site")
    r = run([bot, "--export-html", out, "--dir", pd])
    if r.returncode != 0 or r.stderr:
        raise Failure(f"--export-html of 100,000 players ended with {r.returncode}: {r.stderr!r}")
    browser = Browser(CHROMIUM, work)
    try:
        for width in (360, 1920):
            browser.open("file://" + os.path.join(out, "index.html"), width, 800)
            scroll = browser.evaluate("document.scrollingElement.scrollWidth")
            if scroll > width:
                raise Failure(f"at {width} px the page is {scroll} px wide: it scrolls sideways")
            label = browser.evaluate("parseFloat(getComputedStyle(document.querySelector('.chart .label')).fontSize)")
            shown = browser.evaluate("document.querySelector('.chart .label').getBoundingClientRect().height")
            if label < 12 or shown < 12:
                raise Failure(f"at {width} px the chart's labels are {label} px, {shown} px high: too small to read")
            browser.screenshot(os.path.join(shots, f"leaderboard-{width}.png"))
    finally:
        browser.close()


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
    parser.add_argument("--shots", help="where the pictures at 360 and 1920 px go (the work folder otherwise)")
    args = parser.parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/bootstrap installs them)")
        return SKIP
    work = tempfile.mkdtemp(prefix="brainwick-page-")
    try:
        check_page(args.bot, work)
        check_periods(args.bot, work)
        check_widths(args.bot, work, args.shots or work)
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
