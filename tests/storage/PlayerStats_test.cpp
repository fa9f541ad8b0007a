/*
 * Checks how answers of quiz players are added up in an ini file: totals, best runs and fastest
 * times per player, and points per ISO week and month, with days and years on request. An answer
 * goes in through recordAnswer, waits in memory, and reaches the file with flush; the queries
 * already count answers that still wait. The tests therefore look from two sides, at the bytes or
 * section names of the file and at what record, records and the topOf calls return. Several tests
 * write a file by hand first, to see what PlayerStats makes of content it did not write.
 */
#include "FileBytes.h"
#include "PlayerStats.h"
#include "ProfileShape.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PlayerStatsTest : public ::testing::Test
{
protected:
    // The order of these three matters: file is derived from dir, and stats is built on file. No
    // stats file exists when a test begins, unless the test writes one.
    QTemporaryDir dir;
    QString file = dir.filePath("stats.ini");
    PlayerStats stats{file};
};

// An ISO week belongs to the year that holds its Thursday. 1 January 2027 is a Friday, its
// Thursday is 31 December 2026, so it falls in 2026-W53; 30 December 2024 is a Monday whose
// Thursday is 2 January 2025, so it falls in 2025-W01. The month keeps the calendar year in both
// cases.
TEST(PlayerStatsPeriods, SectionsAreNamedByIsoWeekAndCalendarMonth)
{
    const struct
    {
        QDate day;
        const char *week;
        const char *month;
    } cases[] = {
        {QDate(2026, 12, 17), "Week 2026-W51", "Month 2026-12"},
        {QDate(2027, 1, 1), "Week 2026-W53", "Month 2027-01"},  // the ISO year runs on
        {QDate(2024, 12, 30), "Week 2025-W01", "Month 2024-12"},  // the next one has begun
        {QDate(2026, 3, 2), "Week 2026-W10", "Month 2026-03"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlayerStats::weekSection(c.day), c.week) << qPrintable(c.day.toString(Qt::ISODate));
        EXPECT_EQ(PlayerStats::monthSection(c.day), c.month) << qPrintable(c.day.toString(Qt::ISODate));
    }
}

// The year is padded to four digits so that the order of the names as text is the order of the
// dates: "Day 987-06-05" would sort after "Day 2026-12-31", while "Day 0987-06-05" sorts before
// it.
TEST(PlayerStatsPeriods, DaysAndYearsAreNamedByTheCalendarDate)
{
    const struct
    {
        QDate day;
        const char *daySection;
        const char *yearSection;
    } cases[] = {
        {QDate(2026, 12, 31), "Day 2026-12-31", "Year 2026"},
        {QDate(2027, 1, 1), "Day 2027-01-01", "Year 2027"},  // not the ISO week's year
        {QDate(2024, 2, 29), "Day 2024-02-29", "Year 2024"},
        {QDate(987, 6, 5), "Day 0987-06-05", "Year 0987"},  // a hand-set clock still sorts
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlayerStats::daySection(c.day), c.daySection) << qPrintable(c.day.toString(Qt::ISODate));
        EXPECT_EQ(PlayerStats::yearSection(c.day), c.yearSection) << qPrintable(c.day.toString(Qt::ISODate));
    }
}

TEST_F(PlayerStatsTest, DaysAndYearsCountOnlyWhenAsked)
{
    // A Thursday in ISO week 53: the next day has another month and year but the same week, so a
    // mix-up between the periods would show.
    const QDate eve(2026, 12, 31);
    ASSERT_TRUE(stats.recordAnswer("Bob", eve, 1, -1));
    ASSERT_TRUE(stats.flush());
    // Without the periods argument there is no day or year section, and a time of -1 leaves out
    // [Fastest] altogether.
    EXPECT_EQ(readBytes(file), QByteArray("[Answers]\r\nBob=1\r\n[BestRun]\r\nBob=1\r\n"
                                          "[Week 2026-W53]\r\nBob=1\r\n[Month 2026-12]\r\nBob=1\r\n"));

    constexpr auto all = PlayerStats::Periods::AlsoDaysAndYears;
    ASSERT_TRUE(stats.recordAnswer("Bob", eve, 2, -1, 1, all));
    ASSERT_TRUE(stats.recordAnswer("Ann", eve, 1, -1, 1, all));
    ASSERT_TRUE(stats.recordAnswer("ann", eve.addDays(1), 2, -1, 1, all));  // past midnight, a new year
    ASSERT_TRUE(stats.recordAnswer("Ann", eve.addDays(1), 3, -1, 1, all));
    EXPECT_EQ(TopScoresList(stats.topOfDay(eve, 5)), "1. Ann (1), 1. Bob (1)") << "the plain answer has no day";
    EXPECT_EQ(TopScoresList(stats.topOfYear(eve, 5)), "1. Ann (1), 1. Bob (1)");
    // Names match without regard to case, and a section keeps the spelling it saw first. This day
    // began with "ann", so it lists "ann (2)", while the week began with "Ann" and lists the same
    // player as "Ann (3)".
    EXPECT_EQ(TopScoresList(stats.topOfDay(eve.addDays(1), 5)), "1. ann (2)");
    EXPECT_EQ(TopScoresList(stats.topOfYear(eve.addDays(1), 5)), "1. ann (2)");
    EXPECT_EQ(TopScoresList(stats.topOfWeek(eve.addDays(1), 5)), "1. Ann (3), 2. Bob (2)") << "one ISO week";
    EXPECT_EQ(TopScoresList(stats.topOfDay(eve.addDays(2), 5)), "nobody yet");
    bool wellFormed = false;
    // No flush was called after the last four answers, yet their sections are in the file by now,
    // after the queries. New sections go to the end in the order the answers first needed them;
    // the week is shared, so January adds a month, a day and a year but no week.
    EXPECT_EQ(profileSections(file, wellFormed),
              (QStringList{"[Answers]", "[BestRun]", "[Week 2026-W53]", "[Month 2026-12]", "[Day 2026-12-31]",
                           "[Year 2026]", "[Month 2027-01]", "[Day 2027-01-01]", "[Year 2027]"}));
}

// A file the write cannot replace (here a folder in its place, as a full
// disk would refuse it) loses no answer: it lands with the next flush.
TEST_F(PlayerStatsTest, AnswersAFailedWriteRefusedLandWithTheNextFlush)
{
    // A folder at the path of the file makes the flush fail; once it is removed below, the same
    // path can be written.
    ASSERT_TRUE(QDir().mkpath(file));
    const QDate day(2026, 12, 17);
    ASSERT_TRUE(stats.recordAnswer("Bob", day, 1, 5000, 3));
    EXPECT_FALSE(stats.flush());
    EXPECT_EQ(stats.pendingAnswers(), 1);
    ASSERT_TRUE(stats.recordAnswer("Ann", day, 1, -1));
    ASSERT_TRUE(QDir(file).removeRecursively());
    EXPECT_TRUE(stats.flush());
    EXPECT_EQ(stats.pendingAnswers(), 0);
    // Both answers land, the refused one first. Bob has 1 under [Answers] but 3 in the periods,
    // because those add up points; Ann has no [Fastest] entry, as her time was -1.
    EXPECT_EQ(readBytes(file), QByteArray("[Answers]\r\nBob=1\r\nAnn=1\r\n[BestRun]\r\nBob=1\r\nAnn=1\r\n"
                                          "[Fastest]\r\nBob=5000\r\n[Week 2026-W51]\r\nBob=3\r\nAnn=1\r\n"
                                          "[Month 2026-12]\r\nBob=3\r\nAnn=1\r\n"));
}

TEST_F(PlayerStatsTest, OnlyTheLastFourteenDaysAndThreeYearsAreKept)
{
    writeBytes(file, "[Day 2020-01-01]\r\nAnn=9\r\n[Year 2019]\r\nAnn=9\r\n[Notes]\r\nDay 2019-01-01=keep\r\n");
    const QDate first(2026, 12, 20);
    // The days 0, 3, ... 399 make 134 answers and run from 20 December 2026 to 23 January 2028, so
    // they touch three calendar years.
    for (int day = 0; day < 400; day += 3) {
        ASSERT_TRUE(stats.recordAnswer("Ann", first.addDays(day), 1, -1, 1, PlayerStats::Periods::AlsoDaysAndYears));
        ASSERT_TRUE(stats.flush());
    }

    bool wellFormed = false;
    const QStringList sections = profileSections(file, wellFormed);
    EXPECT_TRUE(wellFormed);
    QStringList expectedDays;
    // Fourteen day sections are kept, not fourteen calendar days: with a step of 3 they reach from
    // day 399 - 39 = 360 to day 399.
    for (int day = 399 - 3 * 13; day < 400; day += 3)
        expectedDays << "[" + PlayerStats::daySection(first.addDays(day)) + "]";
    EXPECT_EQ(sections.filter("[Day "), expectedDays);
    EXPECT_EQ(sections.filter("[Year "), (QStringList{"[Year 2026]", "[Year 2027]", "[Year 2028]"}))
        << "2019 went first";
    EXPECT_TRUE(sections.contains("[Notes]"));
    // Dropping old periods takes nothing from the total under [Answers].
    EXPECT_EQ(stats.record("Ann")->answers, 134);
}

// The three answers of Bob have runs of 1, 3 and 2 and times of 5400, 7000 and 1200, so the
// highest run, 3, and the lowest time, 1200, remain. The last answer falls on 6 January 2027,
// which opens a new week and month; there the key is "BOB", since that is the first spelling those
// sections see.
TEST_F(PlayerStatsTest, AnswersAddUpBestRunAndFastestKeepTheRecord)
{
    const QDate day(2026, 12, 17);
    ASSERT_TRUE(stats.recordAnswer("Bob", day, 1, 5400));
    ASSERT_TRUE(stats.flush());
    ASSERT_TRUE(stats.recordAnswer("bob", day, 3, 7000));   // a longer run, a slower answer
    ASSERT_TRUE(stats.recordAnswer("Ann", day, 1, -1));     // no time known
    ASSERT_TRUE(stats.recordAnswer("BOB", day.addDays(20), 2, 1200));
    EXPECT_EQ(readBytes(file), QByteArray("[Answers]\r\nBob=1\r\n[BestRun]\r\nBob=1\r\n[Fastest]\r\nBob=5400\r\n"
                                          "[Week 2026-W51]\r\nBob=1\r\n[Month 2026-12]\r\nBob=1\r\n"))
        << "answers wait for the next flush";
    ASSERT_TRUE(stats.flush());
    EXPECT_EQ(readBytes(file), QByteArray("[Answers]\r\nBob=3\r\nAnn=1\r\n"
                                          "[BestRun]\r\nBob=3\r\nAnn=1\r\n"
                                          "[Fastest]\r\nBob=1200\r\n"
                                          "[Week 2026-W51]\r\nBob=2\r\nAnn=1\r\n"
                                          "[Month 2026-12]\r\nBob=2\r\nAnn=1\r\n"
                                          "[Week 2027-W01]\r\nBOB=1\r\n"
                                          "[Month 2027-01]\r\nBOB=1\r\n"));

    const auto bob = stats.record("bOB");
    ASSERT_TRUE(bob.has_value());
    // record gives the name back as it was asked for, while records below gives the spelling in
    // the file and sorts by name: Ann comes first although Bob was written first.
    EXPECT_EQ(bob->name, "bOB");
    EXPECT_EQ(bob->answers, 3);
    EXPECT_EQ(bob->bestRun, 3);
    EXPECT_EQ(bob->fastestMs, 1200);
    EXPECT_EQ(stats.record("Ann")->fastestMs, -1);
    EXPECT_FALSE(stats.record("Carl").has_value());

    const QList<PlayerRecord> all = stats.records();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name, "Ann");
    EXPECT_EQ(all[1].name, "Bob");
    EXPECT_EQ(all[1].fastestMs, 1200);
}

// The fifth argument is the points, one if left out. Bob gets 5 + 3 = 8 points for two answers.
// Cid would reach 401 * 100 = 40100 and stops at 32767. A limit of 0 asks for the whole list.
TEST_F(PlayerStatsTest, PeriodsCountThePointsPaidUpToTheTop)
{
    const QDate day(2026, 12, 17);
    ASSERT_TRUE(stats.recordAnswer("Bob", day, 1, -1, 5));
    ASSERT_TRUE(stats.recordAnswer("Bob", day, 2, -1, 3));
    ASSERT_TRUE(stats.recordAnswer("Ann", day, 1, -1));  // no points said: one
    ASSERT_TRUE(stats.recordAnswer("Cid", day, 1, -1, 100));
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(stats.recordAnswer("Cid", day, 1, -1, 100));
    const auto week = stats.topOfWeek(day, 0);
    ASSERT_EQ(week.size(), 3);
    EXPECT_EQ(week[0].name, "Cid");
    EXPECT_EQ(week[0].score, 32767) << "a period's points stop at the top of a score";
    EXPECT_EQ(week[1].score, 8);
    EXPECT_EQ(week[2].score, 1);
    EXPECT_EQ(stats.topOfMonth(day, 0).value(1).score, 8);
    EXPECT_EQ(stats.record("Bob")->answers, 2) << "answers are counted, not points";
}

TEST_F(PlayerStatsTest, OnlyTheLastTwelveWeeksAndMonthsAreKept)
{
    writeBytes(file, "[Answers]\r\nAnn=40\r\n[Week 2020-W01]\r\nAnn=9\r\n[Notes]\r\nWeek 2019-W01=keep\r\n");
    // Starting on a Monday and moving by seven days, each answer opens a new ISO week.
    const QDate first(2026, 1, 5);  // a Monday
    for (int week = 0; week < 60; ++week) {
        ASSERT_TRUE(stats.recordAnswer("Ann", first.addDays(7 * week), 1, -1));
        ASSERT_TRUE(stats.flush());
    }

    bool wellFormed = false;
    const QStringList sections = profileSections(file, wellFormed);
    EXPECT_TRUE(wellFormed);
    QStringList weeks, months;
    for (const QString &s : sections) {
        if (s.startsWith("[Week "))
            weeks << s;
        if (s.startsWith("[Month "))
            months << s;
    }
    QStringList expectedWeeks, expectedMonths;
    // Of weeks 0 to 59 the last twelve are 48 to 59. The last answer falls on 22 February 2027, so
    // the months run from index 0, January 2026, to 13, and 2 to 13 remain.
    for (int week = 48; week < 60; ++week)
        expectedWeeks << "[" + PlayerStats::weekSection(first.addDays(7 * week)) + "]";
    for (int month = 2; month < 14; ++month)
        expectedMonths << "[" + PlayerStats::monthSection(first.addMonths(month)) + "]";
    EXPECT_EQ(weeks, expectedWeeks);
    EXPECT_EQ(months, expectedMonths);
    EXPECT_TRUE(sections.contains("[Notes]"));
    // 40 from the file written by hand and 60 recorded here.
    EXPECT_EQ(stats.record("Ann")->answers, 100);
}

TEST_F(PlayerStatsTest, NamesNeverMakeKeysOrSectionsOfTheirOwn)
{
    const QDate day(2026, 12, 17);
    ASSERT_TRUE(stats.recordAnswer("Bob", day, 1, 900));
    ASSERT_TRUE(stats.flush());
    const QByteArray before = readBytes(file);
    // These would break the line format: "=" ends a key, a line break could open a section, ";"
    // starts a comment, and outer blanks do not survive as part of a key. The zero character is
    // appended on its own because a C string would end at it.
    const QStringList hostile{"Eve=1", "Eve\r\n[Answers]", " Eve", "Eve ", ";Eve", "", QString("E") + QChar(0)};
    for (const QString &name : hostile) {
        EXPECT_FALSE(stats.recordAnswer(name, day, 99, 1)) << qPrintable(name);
        // A refused name leaves nothing pending, so the flush succeeds and the bytes stay as they
        // were.
        EXPECT_TRUE(stats.flush());
        EXPECT_EQ(readBytes(file), before) << qPrintable(name);
    }
    // A name that looks like a section is an ordinary key.
    ASSERT_TRUE(stats.recordAnswer("[Week 2026-W51]", day, 1, 5));
    ASSERT_TRUE(stats.flush());
    bool wellFormed = false;
    EXPECT_EQ(profileSections(file, wellFormed),
              (QStringList{"[Answers]", "[BestRun]", "[Fastest]", "[Week 2026-W51]", "[Month 2026-12]"}));
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(stats.record("[Week 2026-W51]")->fastestMs, 5);
    EXPECT_EQ(stats.record("Bob")->fastestMs, 900);
}

// Text, a negative number and a fraction are read as no value: 0 answers and -1 for the time. The
// next answer then starts from there, giving 0 + 1 = 1 answer, a run of 2 and a time of 800,
// instead of being compared with the bad entries. Ann's "x" keeps her out of the week's list.
TEST_F(PlayerStatsTest, HandEditedValuesCountAsNone)
{
    writeBytes(file, "[Answers]\r\nBob=lots\r\n[BestRun]\r\nBob=-3\r\n[Fastest]\r\nBob=1.5\r\n"
                     "[Week 2026-W51]\r\nBob=32767\r\nAnn=x\r\n");
    EXPECT_EQ(stats.record("Bob")->answers, 0);
    EXPECT_EQ(stats.record("Bob")->fastestMs, -1);
    ASSERT_TRUE(stats.recordAnswer("Bob", QDate(2026, 12, 17), 2, 800));
    EXPECT_EQ(stats.record("Bob")->answers, 1);
    EXPECT_EQ(stats.record("Bob")->bestRun, 2);
    EXPECT_EQ(stats.record("Bob")->fastestMs, 800);
    // Period points stop where a leaderboard entry ends.
    EXPECT_EQ(TopScoresList(stats.topOfWeek(QDate(2026, 12, 17), 5)), "1. Bob (32767)");
}

TEST_F(PlayerStatsTest, PeriodTopsRankLikeTheLeaderboard)
{
    writeBytes(file, "[Week 2026-W51]\r\nzed=2\r\nBob=5\r\nann=5\r\nNone=0\r\n"
                     "[Month 2026-12]\r\nCarl=9\r\nBob=7\r\n");
    const QDate day(2026, 12, 14);
    // Equal scores share a rank and the next one counts the players ahead of it, so 5, 5, 2 become
    // 1, 1, 3. Ties are listed by name without regard to case, and a score of 0 is left out.
    EXPECT_EQ(TopScoresList(stats.topOfWeek(day, 2)), "1. ann (5), 1. Bob (5)");
    EXPECT_EQ(TopScoresList(stats.topOfWeek(day, 0)), "1. ann (5), 1. Bob (5), 3. zed (2)");
    EXPECT_EQ(TopScoresList(stats.topOfMonth(day, 10)), "1. Carl (9), 2. Bob (7)");
    EXPECT_EQ(TopScoresList(stats.topOfWeek(day.addDays(7), 5)), "nobody yet");

    // The counter is compared with its earlier value because rankings made above have already
    // raised it. The month was ranked for the limit of 10, and shorter lists come from that same
    // ranking; a new answer makes one more necessary.
    const quint64 before = TopScoresRankings();
    stats.topOfMonth(day, 3);
    stats.topOfMonth(day, 1);
    EXPECT_EQ(TopScoresRankings(), before);  // ranked above, the file unchanged
    ASSERT_TRUE(stats.recordAnswer("Dan", day, 1, -1));
    EXPECT_EQ(TopScoresList(stats.topOfMonth(day, 5)), "1. Carl (9), 2. Bob (7), 3. Dan (1)");
    EXPECT_EQ(TopScoresRankings(), before + 1);
}

} // namespace
