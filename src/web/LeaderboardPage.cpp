/*
 * Renders the leaderboard as one HTML page, its style inline, and writes it to index.html in a
 * given folder. ExportLeaderboard loads the standings, has LeaderboardHtml turn them into a
 * string, and saves that as UTF-8. The helpers append to one shared string in page order, each
 * section helper closing what it opens. Player names, the title and the period headings go through
 * HtmlEscaped on their way in. Whether statistics are kept decides which columns and which period
 * tables appear.
 */
#include "LeaderboardPage.h"

#include "DataFiles.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

#include <cstdlib>

namespace {

// Takes a whole code point. HtmlEscaped asks this of each character that is not markup, and puts a
// replacement character where the answer is false.
bool allowedInHtml(char32_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    // The mask catches the last two code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE, and so
    // is 0x1FFFE & 0xFFFE.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return false;
    // Half of a surrogate pair standing alone arrives here as its own value, 0xD83D say, and is
    // refused.
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The character reference that stands for a markup character.
QLatin1String reference(char16_t c)
{
    switch (c) {
    case u'&':
        return QLatin1String("&amp;");
    case u'<':
        return QLatin1String("&lt;");
    case u'>':
        return QLatin1String("&gt;");
    // Quotes matter because the chart also puts names inside a double-quoted title attribute.
    case u'"':
        return QLatin1String("&quot;");
    case u'\'':
        return QLatin1String("&#39;");
    // An empty result tells HtmlEscaped that the character needs no reference.
    default:
        return QLatin1String();
    }
}

QString number(qint64 n)
{
    return QString::number(n);
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral("\u00A0s");
}

// Phone width first: nothing on the page is wider than the screen, the
// names give way (cut with an ellipsis in the chart, wrapped in the
// tables) and the chart's text keeps its size at any width.
const char *const kStyle =
    "*{box-sizing:border-box}"
    "body{margin:0;background:#f4f5f7;color:#1d2330;font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,"
    "sans-serif}"
    "header{background:#1d2330;color:#fff;padding:20px 24px}"
    "header h1{margin:0;font-size:24px;overflow-wrap:anywhere}"
    "header p{margin:4px 0 0;color:#aeb6c6;font-size:13px}"
    "main{max-width:880px;margin:0 auto;padding:16px 24px 32px}"
    "section{background:#fff;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.12);padding:16px 20px;margin:16px 0}"
    "h2{font-size:18px;margin:0 0 12px}"
    ".chart{list-style:none;margin:0 0 12px;padding:0}"
    ".chart li{display:grid;grid-template-columns:minmax(0,14em) minmax(0,1fr) 4em;gap:8px;align-items:center;"
    "min-height:22px}"
    ".chart .label{font-size:13px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}"
    ".chart .bar{display:block;height:15px;min-width:2px;border-radius:2px;background:#3d7be0}"
    ".chart .bar.first{background:#e0a020}"
    ".chart .value{font-size:12px;color:#4b5466;font-variant-numeric:tabular-nums}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{padding:5px 8px;border-bottom:1px solid #e3e6eb;text-align:left}"
    "td{overflow-wrap:anywhere}"
    "th{font-size:13px;color:#4b5466;font-weight:600}"
    "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums;overflow-wrap:normal}"
    "td:first-child,th:first-child{width:2.5em}"
    "tbody tr:nth-child(odd){background:#f8f9fb}"
    ".periods{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(280px,100%),1fr));gap:16px}"
    ".periods section{margin:0}"
    ".empty{color:#4b5466;margin:0}"
    "footer{text-align:center;color:#7b8496;font-size:12px;padding:0 0 24px}"
    "@media (max-width:600px){"
    "header{padding:14px 12px}header h1{font-size:20px}"
    "main{padding:8px 8px 24px}section{padding:12px 10px;margin:10px 0}"
    "th,td{padding:4px 5px}"
    ".chart li{grid-template-columns:minmax(0,9em) minmax(0,1fr) 3.2em;gap:6px}"
    ".wide{display:none}}";

// The chart as text and blocks (empty blocks, which HTML keeps), not a picture: its labels stay the page's
// size on a phone, where a scaled drawing would shrink them past reading.
void appendChart(QString &html, const std::vector<PlayerStanding> &top)
{
    // Needs a non-empty list with the highest score first, since the first bar sets the scale. The
    // floor of 1 avoids a division by zero when the best score is 0.
    const qint64 best = qMax<qint64>(1, top.front().score);
    html += QStringLiteral("<ol class=\"chart\" aria-label=\"Scores of the all-time best players\">\n");
    int place = 0;
    for (size_t i = 0; i < top.size(); ++i) {
        const PlayerStanding &p = top[i];
        // The place given to the row before is passed back in along with whether the scores tie.
        // Testing i > 0 first keeps top[i - 1] from being read before the list starts.
        place = SharedPlace(qsizetype(i), i > 0 && p.score == top[i - 1].score, place);
        // A score of 50 against a best of 200 gives a bar of 25.0 percent. A negative score counts
        // as 0 here, as a negative width would be invalid CSS; the style's min-width still leaves
        // a sliver to see.
        const double share = 100.0 * double(qMax<qint64>(0, p.score)) / double(best);
        const QString name = HtmlEscaped(p.name);
        // Names go in by plain joining: an arg() after them would read a
        // "%1" in a name as its own.
        html += QStringLiteral("<li><span class=\"label\">") + QString::number(place) + QStringLiteral(". ") + name
                + QStringLiteral("</span><div class=\"track\"><div class=\"bar")
                + (i == 0 ? QStringLiteral(" first") : QString()) + QStringLiteral("\" style=\"width:")
                + QString::number(share, 'f', 1) + QStringLiteral("%\" title=\"") + name + QStringLiteral(": ")
                + number(p.score) + QStringLiteral("\"></div></div><span class=\"value\">") + number(p.score)
                + QStringLiteral("</span></li>\n");
    }
    html += QStringLiteral("</ol>\n");
}

void appendAllTime(QString &html, const std::vector<PlayerStanding> &top, bool statsKept)
{
    html += QStringLiteral("<section id=\"all-time\">\n<h2>All-time top %1</h2>\n").arg(kPagePlaces);
    // Returning here also protects appendChart, which reads the first entry unasked.
    if (top.empty()) {
        html += QStringLiteral("<p class=\"empty\">Nobody has scored yet.</p>\n</section>\n");
        return;
    }
    appendChart(html, top);
    // On a phone the fastest answer stays; the answers and the best run
    // give their room to the names.
    html += QStringLiteral("<table>\n<thead><tr><th class=\"n\" scope=\"col\">#</th><th scope=\"col\">Player</th>"
                           "<th class=\"n\" scope=\"col\">Score</th>");
    // The same condition guards the cells of each row below; the two must change together or the
    // columns no longer match their headings.
    if (statsKept)
        html += QStringLiteral("<th class=\"n wide\" scope=\"col\">Answers</th><th class=\"n wide\" scope=\"col\">Best "
                               "run</th><th class=\"n\" scope=\"col\">Fastest answer</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    int place = 0;
    for (size_t i = 0; i < top.size(); ++i) {
        const PlayerStanding &p = top[i];
        place = SharedPlace(qsizetype(i), i > 0 && p.score == top[i - 1].score, place);
        // The place goes in first, then name and score in a single arg() call. That call replaces
        // both markers in one pass, so a "%3" within a name stays as it is; chained calls would
        // fill it with the score.
        html += QStringLiteral("<tr><td class=\"n\">%1</td><td>%2</td><td class=\"n\">%3</td>")
                    .arg(place)
                    .arg(HtmlEscaped(p.name), number(p.score));
        // A negative fastestMs means there is no time to show, and a dash takes its place; 0 is a
        // real time and shows as 0.0.
        if (statsKept)
            html += QStringLiteral("<td class=\"n wide\">%1</td><td class=\"n wide\">%2</td><td class=\"n\">%3</td>")
                        .arg(number(p.answers), number(p.bestRun),
                             p.fastestMs < 0 ? QStringLiteral("\u2013") : seconds(p.fastestMs));
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</section>\n");
}

// The id goes into the attribute unescaped, so callers must pass plain text without markup; the
// heading is escaped here.
void appendPeriod(QString &html, const QString &id, const QString &heading, const QList<ScoreEntry> &top)
{
    html += QStringLiteral("<section id=\"%1\">\n<h2>%2</h2>\n").arg(id, HtmlEscaped(heading));
    if (top.isEmpty()) {
        html += QStringLiteral("<p class=\"empty\">No answers yet.</p>\n</section>\n");
        return;
    }
    html += QStringLiteral("<table>\n<thead><tr><th class=\"n\" scope=\"col\">#</th><th scope=\"col\">Player</th>"
                           "<th class=\"n\" scope=\"col\">Points</th></tr></thead>\n<tbody>\n");
    int place = 0;
    for (int i = 0; i < top.size(); ++i) {
        // Ties are placed by the same rule as in the all-time table, each row relying on the place
        // the one before it got.
        place = SharedPlace(i, i > 0 && top[i].score == top[i - 1].score, place);
        html += QStringLiteral("<tr><td class=\"n\">%1</td><td>%2</td><td class=\"n\">%3</td></tr>\n")
                    .arg(place)
                    .arg(HtmlEscaped(top[i].name), number(top[i].score));
    }
    html += QStringLiteral("</tbody>\n</table>\n</section>\n");
}

// "17 May 2024", in English whatever the system's language: the page is.
QString plainDate(const QDate &day)
{
    return QLocale::c().toString(day, QStringLiteral("d MMM yyyy"));
}

// "UTC", "UTC+02:00": the zone the page's time is in.
QString zoneName(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    if (offset == 0)
        return QStringLiteral("UTC");
    // The sign is added separately, so the division works on the absolute value: an offset of
    // -12600 seconds is 210 minutes and reads "UTC-03:30".
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(QLatin1Char(offset < 0 ? '-' : '+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Walks the UTF-16 units once, so the references it writes are not escaped again. Text must pass
// through exactly once: a second pass would turn "&amp;" into "&amp;amp;".
QString HtmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (const QLatin1String ref = reference(c.unicode()); !ref.isEmpty()) {
            out += ref;
            continue;
        }
        // A pair must be joined before it is judged: its halves alone would both be refused, and a
        // noncharacter such as U+1FFFE shows only in the joined value.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (allowedInHtml(code)) {
                out += c;
                out += text[i + 1];
            } else {
                out += QChar::ReplacementCharacter;
            }
            // Skips the low half, which would otherwise be met next as a lone surrogate and add a
            // stray replacement character.
            ++i;
            continue;
        }
        out += allowedInHtml(c.unicode()) ? c : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString LeaderboardHtml(const Leaderboard &board, const QString &channel, const QDateTime &generated)
{
    const QString title = channel.isEmpty() ? QStringLiteral("Trivia leaderboard") : channel + QStringLiteral(" leaderboard");
    // Same instant and same wall-clock time, but with the offset fixed, which makes the ISO form
    // in the datetime attribute carry it.
    const QDateTime shown = generated.toOffsetFromUtc(generated.offsetFromUtc());
    QString html;
    html.reserve(64 * 1024);
    // The arg() call binds to the last literal only, so neither the style's percent signs nor a
    // "%1" in the title is taken for a marker.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<meta name=\"generator\" content=\"Brainwick\">\n<title>")
            + HtmlEscaped(title) + QStringLiteral("</title>\n<style>") + QLatin1String(kStyle)
            + QStringLiteral("</style>\n</head>\n<body>\n<header>\n<h1>") + HtmlEscaped(title)
            + QStringLiteral("</h1>\n<p>Updated <time datetime=\"%1\">%2, %3 %4</time></p>\n</header>\n<main>\n")
                  .arg(shown.toString(Qt::ISODate), plainDate(shown.date()),
                       shown.toString(QStringLiteral("HH:mm")), zoneName(shown));

    appendAllTime(html, board.top, board.statsKept);
    if (board.statsKept) {
        // The day is read in the zone of the given time. Qt counts Monday as 1, so for Friday 17
        // May 2024 the week heading goes back 1 - 5 = -4 days, to 13 May.
        const QDate day = generated.date();
        html += QStringLiteral("<div class=\"periods\">\n");
        if (board.dayAndYear)
            appendPeriod(html, QStringLiteral("day"), QStringLiteral("Today, ") + plainDate(day), board.day);
        // The week as the days it holds, from its Monday: a week number
        // means nothing to most players.
        appendPeriod(html, QStringLiteral("week"), QStringLiteral("Week of ") + plainDate(day.addDays(1 - day.dayOfWeek())),
                     board.week);
        appendPeriod(html, QStringLiteral("month"), QLocale::c().toString(day, QStringLiteral("MMMM yyyy")),
                     board.month);
        if (board.dayAndYear)
            appendPeriod(html, QStringLiteral("year"), QStringLiteral("Year %1").arg(day.year()), board.year);
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</main>\n<footer>Kept by Brainwick, the trivia bot</footer>\n</body>\n</html>\n");
    return html;
}

// Returns false with the reason in *error, which must point to a string; on success *error is left
// untouched.
bool ExportLeaderboard(const DataFiles &files, const QString &folder, const QDateTime &now, QString *error)
{
    const QString channel = files.homeChannel();
    // The date that selects the periods and the time the headings are made from both come from
    // `now`, so a run around midnight cannot mix two days.
    const Leaderboard board = LoadLeaderboard(files, now.date(), kPagePlaces, kPeriodPlaces);
    // A channel of "n/a" is passed on as empty, which gives the page its general title.
    const QByteArray page =
        LeaderboardHtml(board, channel == QLatin1String("n/a") ? QString() : channel, now).toUtf8();

    // mkpath makes missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder ") + QDir::toNativeSeparators(folder);
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
    // leaves the previous page as it was.
    QSaveFile file(QDir(folder).filePath(QStringLiteral("index.html")));
    // The order counts: a short write stops the chain before commit, and the unfinished file is
    // dropped when `file` goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit()) {
        *error = QDir::toNativeSeparators(file.fileName()) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
