/*
 * Checks the leaderboard web page at three levels: the escaping of text, the HTML built from a
 * board, and the page file written from a program directory on demand or by a polling publisher.
 * The fixtures put small INI files into a temporary directory, run the export and search the
 * resulting HTML for exact fragments, so a change of markup shows up here as well as a change of
 * data. The date is fixed throughout, and the publisher's clock is a plain number the tests
 * advance, so nothing waits in real time.
 */
#include "DataFiles.h"
#include "FileBytes.h"
#include "LeaderboardPage.h"
#include "LeaderboardPublisher.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A Friday in ISO week 20, which began on Monday 13 May. The period sections in the tests, such as
// "Week 2024-W20" and "Day 2024-05-17", are current only relative to this date, so move them
// together.
const QDateTime kNow(QDate(2024, 5, 17), QTime(20, 15));

PlayerStanding player(const QString &name, qint16 score)
{
    PlayerStanding p;
    p.name = name;
    p.score = score;
    p.hasScore = true;
    return p;
}

int count(const QString &html, const QString &what)
{
    return int(html.count(what));
}

} // namespace

TEST(HtmlEscaped, LeavesNoMarkupAndNoCharacterHtmlForbids)
{
    // Three rules are mixed here: markup characters become entities, forbidden code points become
    // U+FFFD, and other text passes unchanged. Text that already looks escaped is escaped again,
    // so "&amp;" is shown literally. A lone surrogate is replaced, but a valid pair counts as one
    // character: the emoji survives, while U+1FFFF, a noncharacter stored as two QChars, gives a
    // single U+FFFD.
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {"plain Zoë", "plain Zoë"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"Bob & \"Co\"", "Bob &amp; &quot;Co&quot;"},
        {"&amp;", "&amp;amp;"},
        {QString("a") + QChar(0) + QChar(7) + QChar(0x85) + "b", "a\uFFFD\uFFFD\uFFFDb"},
        {QString("x") + QChar(0xFFFE) + QChar(0xFDD0), "x\uFFFD\uFFFD"},
        {QString("lone ") + QChar(0xD800) + "!", "lone \uFFFD!"},
        {QString::fromUcs4(U"emoji \U0001F600"), QString::fromUcs4(U"emoji \U0001F600")},
        {QString::fromUcs4(U"\U0001FFFF"), "\uFFFD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlEscaped(c.text), c.escaped) << qPrintable(c.text);
}

namespace {

// A program directory, and the page ExportLeaderboard writes from it.
class PageTest : public ::testing::Test
{
protected:
    QString exported()
    {
        QString error;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the page.
        EXPECT_TRUE(ExportLeaderboard(files, dir.filePath("site"), kNow, &error)) << qPrintable(error);
        return QString::fromUtf8(readBytes(dir.filePath("site/index.html")));
    }

    // Must stay declared before files, whose initializer takes this directory's path. The
    // directory is deleted with the fixture, so each test starts empty.
    QTemporaryDir dir;
    DataFiles files{dir.path()};
};

} // namespace

TEST_F(PageTest, HoldsTheTopFiftyWithTheirBarsAndNoScriptOrOutsideResource)
{
    QByteArray scores = "[UserScores]\r\nzero=0\r\nbroken=abc\r\n";
    // Player pNN scores NN, padded to two digits, so p01 has 1 and p60 has 60. Of the 62 entries,
    // the zero and the unreadable score must not take a place.
    for (int i = 1; i <= 60; ++i)
        scores += QStringLiteral("p%1=%2\r\n").arg(i, 2, 10, QLatin1Char('0')).arg(i).toLatin1();
    writeBytes(files.scoresFile(), scores);
    const QString html = exported();

    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>\n<html lang=\"en\">"));
    // The class attribute is left unclosed in the search so that it matches both "bar" and "bar
    // first".
    EXPECT_EQ(count(html, "<div class=\"bar"), kPagePlaces);
    EXPECT_EQ(count(html, "<tr><td class=\"n\">"), kPagePlaces);
    // p60 down to p11: the best first, the rest left out.
    EXPECT_LT(html.indexOf(">p60<"), html.indexOf(">p59<"));
    EXPECT_TRUE(html.contains("<td>p11</td>"));
    for (const char *left : {"p10", "zero", "broken"})
        EXPECT_FALSE(html.contains(QLatin1String(left))) << left;
    // The best bar is the widest one, the others by their share of it.
    EXPECT_TRUE(html.contains("class=\"bar first\" style=\"width:100.0%\" title=\"p60: 60\""));
    // Widths are relative to the best score: 30 of 60 gives 50.0%.
    EXPECT_TRUE(html.contains("class=\"bar\" style=\"width:50.0%\" title=\"p30: 30\""));
    for (const char *outside : {"<script", "src=", "href=", "url(http", "@import", "<link", "<iframe"})
        EXPECT_FALSE(html.contains(QLatin1String(outside), Qt::CaseInsensitive)) << outside;
    EXPECT_FALSE(html.contains("Week of")) << "no statistics, no week";
}

TEST_F(PageTest, WithStatisticsAddsTheWeekTheMonthAndEachPlayersRecord)
{
    writeBytes(files.configFile(), "[BotSettings]\r\nHomeChannel=Trivia\r\n");
    writeBytes(files.scoresFile(), "[UserScores]\r\nAnn=20\r\nBen=3\r\n");
    // The three spellings of Ann must end up in one row, since names match regardless of case. The
    // fastest time is in milliseconds: 2345 is shown as 2.3 s. Ben has no statistics, so his
    // counts read 0 and his time a dash.
    writeBytes(files.statsFile(), "[Answers]\r\nann=31\r\n[BestRun]\r\nANN=4\r\n[Fastest]\r\nAnn=2345\r\n"
                                  "[Week 2024-W20]\r\nBen=3\r\nAnn=1\r\n[Month 2024-04]\r\nAnn=9\r\n");
    const QString html = exported();
    EXPECT_TRUE(html.contains("<title>Trivia leaderboard</title>")) << "the channel's name once";
    EXPECT_TRUE(html.contains("<h1>Trivia leaderboard</h1>"));
    EXPECT_TRUE(html.contains("<td>Ann</td><td class=\"n\">20</td><td class=\"n wide\">31</td><td class=\"n wide\">4</td>"
                              "<td class=\"n\">2.3\u00A0s</td>"));
    EXPECT_TRUE(html.contains("<td>Ben</td><td class=\"n\">3</td><td class=\"n wide\">0</td><td class=\"n wide\">0</td>"
                              "<td class=\"n\">\u2013</td>"));
    EXPECT_TRUE(html.contains("<h2>Week of 13 May 2024</h2>"));
    // The closing </tr> right after the score picks out the week's short rows; the all-time rows
    // continue with more cells. Ben leads the week 3 to 1 although Ann leads overall.
    EXPECT_LT(html.indexOf("<td>Ben</td><td class=\"n\">3</td></tr>"), html.indexOf("<td>Ann</td><td class=\"n\">1</td></tr>"));
    EXPECT_TRUE(html.contains("<h2>May 2024</h2>\n<p class=\"empty\">")) << "April is not May";
}

TEST_F(PageTest, DayAndYearTopsAreShownWhenConfigKeepsThem)
{
    writeBytes(files.statsFile(), "[Day 2024-05-17]\r\nBen=2\r\n[Day 2024-05-16]\r\nAnn=7\r\n"
                                  "[Year 2024]\r\nAnn=9\r\n<b>=1\r\n");
    EXPECT_FALSE(exported().contains("Today")) << "without the setting the page stays as it was";

    writeBytes(files.configFile(), "[Game]\r\nDayAndYearTops=yes\r\n");
    const QString html = exported();
    const qsizetype day = html.indexOf("<section id=\"day\">\n<h2>Today, 17 May 2024</h2>");
    const qsizetype week = html.indexOf("<section id=\"week\">");
    const qsizetype month = html.indexOf("<section id=\"month\">");
    const qsizetype year = html.indexOf("<section id=\"year\">\n<h2>Year 2024</h2>");
    // indexOf returns -1 for a missing section, which would pass the "less than" check below, so
    // presence is checked first.
    EXPECT_GE(day, 0);
    EXPECT_LT(day, week);
    EXPECT_LT(month, year);
    // Cutting the page from one heading to the next keeps names in other sections from satisfying
    // or spoiling the check.
    EXPECT_TRUE(html.mid(day, week - day).contains("<td>Ben</td><td class=\"n\">2</td>"));
    EXPECT_FALSE(html.mid(day, week - day).contains("Ann")) << "yesterday is not today";
    EXPECT_TRUE(html.mid(year).contains("<td>Ann</td><td class=\"n\">9</td>"));
    EXPECT_TRUE(html.mid(year).contains("<td>&lt;b&gt;</td>"));
}

TEST(LeaderboardHtml, ShowsNamesAsTextEvenWhereTheyLookLikeMarkupOrPlaceholders)
{
    Leaderboard board;
    // A name containing "%1" would be altered if it were inserted and the result then passed
    // through another QString::arg, so it has to come out exactly as typed.
    board.top = {player("<img src=x onerror=alert(1)>", 9), player("%1 & %2", 8), player("a\"b'c", 7)};
    const QString html = LeaderboardHtml(board, "<Clan> & 'co'", kNow);
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_TRUE(html.contains("<td>&lt;img src=x onerror=alert(1)&gt;</td>"));
    EXPECT_TRUE(html.contains("<td>%1 &amp; %2</td>"));
    EXPECT_TRUE(html.contains("<span class=\"label\">2. %1 &amp; %2</span>"));
    EXPECT_TRUE(html.contains("title=\"%1 &amp; %2: 8\""));
    EXPECT_TRUE(html.contains("<td>a&quot;b&#39;c</td>"));
    EXPECT_TRUE(html.contains("<h1>&lt;Clan&gt; &amp; &#39;co&#39; leaderboard</h1>"));
    EXPECT_EQ(count(html, "<div class=\"bar"), 3);
}

// Equal scores share a place, on the chart and in every table; the next
// score takes the place after all of them.
TEST_F(PageTest, TiedScoresShareAPlace)
{
    // Two players share place 1, so Carl is third, not second.
    writeBytes(files.scoresFile(), "[UserScores]\r\nAlice=900\r\nBob=900\r\nCarl=12\r\n");
    writeBytes(files.statsFile(), "[Answers]\r\nAlice=1\r\n[Week 2024-W20]\r\nAlice=3\r\nBob=3\r\nCarl=1\r\n");
    const QString html = exported();
    for (const char *row : {"<tr><td class=\"n\">1</td><td>Alice</td>", "<tr><td class=\"n\">1</td><td>Bob</td>",
                            "<tr><td class=\"n\">3</td><td>Carl</td>"})
        EXPECT_EQ(count(html, QLatin1String(row)), 2) << row << ": the all-time table and the week's";
    for (const char *label : {">1. Alice<", ">1. Bob<", ">3. Carl<"})
        EXPECT_TRUE(html.contains(QLatin1String(label))) << label;
}

// The time of the page names its zone; the headings are plain dates.
TEST(LeaderboardHtml, TheUpdateTimeNamesItsZone)
{
    // A fixed offset of 7200 seconds keeps the expected text independent of the zone of the
    // machine running the test.
    const QDateTime summer(QDate(2024, 5, 17), QTime(20, 15), Qt::OffsetFromUTC, 2 * 3600);
    const QString html = LeaderboardHtml(Leaderboard(), QString(), summer);
    EXPECT_TRUE(html.contains("<time datetime=\"2024-05-17T20:15:00+02:00\">17 May 2024, 20:15 UTC+02:00</time>"));
    const QDateTime utc(QDate(2026, 12, 31), QTime(23, 5), Qt::UTC);
    EXPECT_TRUE(LeaderboardHtml(Leaderboard(), QString(), utc).contains(">31 Dec 2026, 23:05 UTC</time>"));
}

TEST(LeaderboardHtml, SaysSoWhenNobodyHasScored)
{
    const QString html = LeaderboardHtml(Leaderboard(), QString(), kNow);
    EXPECT_TRUE(html.contains("<h1>Trivia leaderboard</h1>"));
    EXPECT_TRUE(html.contains("Nobody has scored yet."));
    EXPECT_FALSE(html.contains("class=\"chart\""));
    EXPECT_TRUE(html.endsWith("</html>\n"));
}

namespace {

class PublisherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeBytes(files.configFile(), "[Web]\r\nFolder=site/board\r\n");
        writeBytes(files.scoresFile(), "[UserScores]\r\nAnn=1\r\n");
    }
    QString page() const { return QString::fromUtf8(readBytes(dir.filePath("site/board/index.html"))); }

    QTemporaryDir dir;
    DataFiles files{dir.path()};
    qint64 clock = 1000;
    QStringList told;
    // Declared last because its initializer uses files and its callbacks reach clock and told
    // through this. It is built before SetUp writes the config, so the folder has to be read
    // later, when check() runs.
    LeaderboardPublisher publisher{files,
                                   {[this] { return clock; }, [] { return kNow; },
                                    [this](const QString &why) { told << why; }}};
};

} // namespace

TEST_F(PublisherTest, RewritesThePageAfterScoreChangesAtMostOnceEveryTenSeconds)
{
    publisher.check();
    EXPECT_TRUE(page().contains("<td>Ann</td><td class=\"n\">1</td>"));

    files.setScore("Ann", "2");
    clock += 4000;
    publisher.check();
    EXPECT_TRUE(page().contains("<td>Ann</td><td class=\"n\">1</td>")) << "too soon";
    // The page was written at 1000; 5000 is too early, and 11000, exactly 10000 later, is already
    // enough.
    clock += 6000;
    publisher.check();
    EXPECT_TRUE(page().contains("<td>Ann</td><td class=\"n\">2</td>"));

    // New statistics are a change of the page too.
    writeBytes(files.statsFile(), "[Answers]\r\nAnn=2\r\n");
    clock += 10000;
    publisher.check();
    EXPECT_TRUE(page().contains("<th class=\"n wide\" scope=\"col\">Answers</th>"));

    // Nothing changed: nothing written, however long it has been.
    QFile::remove(dir.filePath("site/board/index.html"));
    clock += 60000;
    publisher.check();
    EXPECT_TRUE(page().isEmpty());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(PublisherTest, AFolderThatCannotBeWrittenIsToldOncePerRunOfFailures)
{
    writeBytes(dir.filePath("site/board"), "a file in the way");
    // The checks run at 1000, 11000 and 21000, each far enough from the last to be a new attempt,
    // yet only the first failure is reported. The loop leaves the clock at 31000, so the next
    // check is due without advancing it.
    for (int i = 0; i < 3; ++i) {
        publisher.check();
        clock += 10000;
    }
    // Fatal, because the next line reads told[0].
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("The leaderboard page cannot be written")) << qPrintable(told[0]);

    // Tried again after the gap, although the scores stayed as they were.
    QFile::remove(dir.filePath("site/board"));
    publisher.check();
    EXPECT_TRUE(page().contains("<td>Ann</td>"));

    // The folder now names the page file just written, so it cannot serve as a directory. The
    // success in between ended the first run of failures, so this one is reported anew.
    writeBytes(files.configFile(), "[Web]\r\nFolder=" + dir.filePath("site/board/index.html").toUtf8() + "\r\n");
    clock += 10000;
    publisher.check();
    EXPECT_EQ(told.size(), 2);
}

TEST_F(PublisherTest, WritesNothingWithoutAFolder)
{
    writeBytes(files.configFile(), "[Web]\r\nFolder=\r\n");
    publisher.check();
    EXPECT_EQ(publisher.folder(), "");
    EXPECT_TRUE(QDir(dir.path()).entryList({"site"}, QDir::Dirs).isEmpty());
}
