#include "LeaderboardPage.h"

#include "DataFiles.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

namespace {

bool allowedInHtml(char32_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return false;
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
    case u'"':
        return QLatin1String("&quot;");
    case u'\'':
        return QLatin1String("&#39;");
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

const char *const kStyle =
    "body{margin:0;background:#f4f5f7;color:#1d2330;font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,"
    "sans-serif}"
    "header{background:#1d2330;color:#fff;padding:20px 24px}"
    "header h1{margin:0;font-size:24px}"
    "header p{margin:4px 0 0;color:#aeb6c6;font-size:13px}"
    "main{max-width:880px;margin:0 auto;padding:16px 24px 32px}"
    "section{background:#fff;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.12);padding:16px 20px;margin:16px 0}"
    "h2{font-size:18px;margin:0 0 12px}"
    ".chart{display:block;width:100%;height:auto;margin-bottom:12px}"
    ".chart .label{font-size:13px;fill:#1d2330}"
    ".chart .value{font-size:12px;fill:#4b5466}"
    ".chart .bar{fill:#3d7be0}"
    ".chart .bar.first{fill:#e0a020}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{padding:5px 8px;border-bottom:1px solid #e3e6eb;text-align:left}"
    "th{font-size:13px;color:#4b5466;font-weight:600}"
    "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
    "td:first-child,th:first-child{width:2.5em}"
    "tbody tr:nth-child(odd){background:#f8f9fb}"
    ".periods{display:grid;grid-template-columns:repeat(auto-fit,minmax(280px,1fr));gap:16px}"
    ".periods section{margin:0}"
    ".empty{color:#4b5466;margin:0}"
    "footer{text-align:center;color:#7b8496;font-size:12px;padding:0 0 24px}";

// Geometry of the bar chart, in its own units (it scales with the page).
constexpr int kChartWidth = 820;
constexpr int kLabelWidth = 190;
constexpr int kValueRoom = 60;
constexpr int kRowHeight = 22;
constexpr int kBarHeight = 15;

void appendChart(QString &html, const std::vector<PlayerStanding> &top)
{
    const int height = int(top.size()) * kRowHeight + 8;
    const int barRoom = kChartWidth - kLabelWidth - kValueRoom;
    const qint64 best = qMax<qint64>(1, top.front().score);
    html += QStringLiteral("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                           "width=\"%1\" height=\"%2\" role=\"img\" aria-label=\"Scores of the all-time best players\">\n"
                           "<defs><clipPath id=\"names\"><rect x=\"0\" y=\"0\" width=\"%3\" height=\"%2\"/></clipPath></defs>\n")
                .arg(kChartWidth)
                .arg(height)
                .arg(kLabelWidth - 10);
    QString labels, bars;
    for (size_t i = 0; i < top.size(); ++i) {
        const PlayerStanding &p = top[i];
        const int y = int(i) * kRowHeight + 4;
        const int barWidth = qMax(2, int(qint64(barRoom) * p.score / best));
        const QString name = HtmlEscaped(p.name);
        labels += QStringLiteral("<text class=\"label\" x=\"4\" y=\"%1\">%2. %3</text>\n")
                      .arg(y + kBarHeight - 3)
                      .arg(i + 1)
                      .arg(name);
        // Names go in last, by plain joining: a later arg() would read a
        // "%1" in a name as its own.
        bars += QStringLiteral("<rect class=\"bar%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\" rx=\"2\">")
                    .arg(i == 0 ? QStringLiteral(" first") : QString())
                    .arg(kLabelWidth)
                    .arg(y)
                    .arg(barWidth)
                    .arg(kBarHeight)
                + QStringLiteral("<title>") + name + QStringLiteral(": ") + number(p.score)
                + QStringLiteral("</title></rect>\n")
                + QStringLiteral("<text class=\"value\" x=\"%1\" y=\"%2\">%3</text>\n")
                      .arg(kLabelWidth + barWidth + 6)
                      .arg(y + kBarHeight - 3)
                      .arg(p.score);
    }
    html += QStringLiteral("<g clip-path=\"url(#names)\">\n") + labels + QStringLiteral("</g>\n") + bars
            + QStringLiteral("</svg>\n");
}

void appendAllTime(QString &html, const std::vector<PlayerStanding> &top, bool statsKept)
{
    html += QStringLiteral("<section id=\"all-time\">\n<h2>All-time top %1</h2>\n").arg(kPagePlaces);
    if (top.empty()) {
        html += QStringLiteral("<p class=\"empty\">Nobody has scored yet.</p>\n</section>\n");
        return;
    }
    appendChart(html, top);
    html += QStringLiteral("<table>\n<thead><tr><th class=\"n\" scope=\"col\">#</th><th scope=\"col\">Player</th>"
                           "<th class=\"n\" scope=\"col\">Score</th>");
    if (statsKept)
        html += QStringLiteral("<th class=\"n\" scope=\"col\">Answers</th><th class=\"n\" scope=\"col\">Best run</th>"
                               "<th class=\"n\" scope=\"col\">Fastest answer</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (size_t i = 0; i < top.size(); ++i) {
        const PlayerStanding &p = top[i];
        html += QStringLiteral("<tr><td class=\"n\">%1</td><td>%2</td><td class=\"n\">%3</td>")
                    .arg(i + 1)
                    .arg(HtmlEscaped(p.name), number(p.score));
        if (statsKept)
            html += QStringLiteral("<td class=\"n\">%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td>")
                        .arg(number(p.answers), number(p.bestRun),
                             p.fastestMs < 0 ? QStringLiteral("\u2013") : seconds(p.fastestMs));
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</section>\n");
}

void appendPeriod(QString &html, const QString &id, const QString &heading, const QList<ScoreEntry> &top)
{
    html += QStringLiteral("<section id=\"%1\">\n<h2>%2</h2>\n").arg(id, HtmlEscaped(heading));
    if (top.isEmpty()) {
        html += QStringLiteral("<p class=\"empty\">No answers yet.</p>\n</section>\n");
        return;
    }
    html += QStringLiteral("<table>\n<thead><tr><th class=\"n\" scope=\"col\">#</th><th scope=\"col\">Player</th>"
                           "<th class=\"n\" scope=\"col\">Points</th></tr></thead>\n<tbody>\n");
    for (int i = 0; i < top.size(); ++i)
        html += QStringLiteral("<tr><td class=\"n\">%1</td><td>%2</td><td class=\"n\">%3</td></tr>\n")
                    .arg(i + 1)
                    .arg(HtmlEscaped(top[i].name), number(top[i].score));
    html += QStringLiteral("</tbody>\n</table>\n</section>\n");
}

} // namespace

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
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (allowedInHtml(code)) {
                out += c;
                out += text[i + 1];
            } else {
                out += QChar::ReplacementCharacter;
            }
            ++i;
            continue;
        }
        out += allowedInHtml(c.unicode()) ? c : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString LeaderboardHtml(const Leaderboard &board, const QString &channel, const QDateTime &generated)
{
    const QString title = channel.isEmpty() ? QStringLiteral("Trivia leaderboard")
                                            : QStringLiteral("Trivia leaderboard of ") + channel;
    QString html;
    html.reserve(64 * 1024);
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<meta name=\"generator\" content=\"Brainwick\">\n<title>")
            + HtmlEscaped(title) + QStringLiteral("</title>\n<style>") + QLatin1String(kStyle)
            + QStringLiteral("</style>\n</head>\n<body>\n<header>\n<h1>") + HtmlEscaped(title)
            + QStringLiteral("</h1>\n<p>Updated <time datetime=\"%1\">%2</time></p>\n</header>\n<main>\n")
                  .arg(generated.toString(Qt::ISODate), generated.toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    appendAllTime(html, board.top, board.statsKept);
    if (board.statsKept) {
        const QDate day = generated.date();
        int weekYear = 0;
        const int week = day.weekNumber(&weekYear);
        html += QStringLiteral("<div class=\"periods\">\n");
        if (board.dayAndYear)
            appendPeriod(html, QStringLiteral("day"),
                         QStringLiteral("Today (") + day.toString(Qt::ISODate) + QLatin1Char(')'), board.day);
        appendPeriod(html, QStringLiteral("week"),
                     QStringLiteral("This week (%1-W%2)").arg(weekYear).arg(week, 2, 10, QLatin1Char('0')),
                     board.week);
        appendPeriod(html, QStringLiteral("month"),
                     QStringLiteral("This month (") + QLocale::c().toString(day, QStringLiteral("MMMM yyyy"))
                         + QLatin1Char(')'),
                     board.month);
        if (board.dayAndYear)
            appendPeriod(html, QStringLiteral("year"), QStringLiteral("This year (%1)").arg(day.year()), board.year);
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</main>\n<footer>Kept by Brainwick, the trivia bot</footer>\n</body>\n</html>\n");
    return html;
}

bool ExportLeaderboard(const DataFiles &files, const QString &folder, const QDateTime &now, QString *error)
{
    const QString channel = files.homeChannel();
    const Leaderboard board = LoadLeaderboard(files, now.date(), kPagePlaces, kPeriodPlaces);
    const QByteArray page =
        LeaderboardHtml(board, channel == QLatin1String("n/a") ? QString() : channel, now).toUtf8();

    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder ") + QDir::toNativeSeparators(folder);
        return false;
    }
    QSaveFile file(QDir(folder).filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit()) {
        *error = QDir::toNativeSeparators(file.fileName()) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
