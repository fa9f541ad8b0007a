#pragma once
// Players' statistics, beside the score table: how many questions each
// player answered, their best run, their fastest answer, and the points of
// each week and month. Kept in stats.ini of the program directory, a
// profile file keyed by user name exactly as [UserScores] of userscores.ini:
//
//   [Answers]          user = correct answers
//   [BestRun]          user = most correct answers in a row
//   [Fastest]          user = quickest correct answer, in milliseconds from
//                      the moment the channel saw the question
//   [Week 2026-W51]    user = points of that ISO week (local time), as
//                      the answers paid them into the score table
//   [Month 2026-12]    user = points of that calendar month
//   [Day 2026-12-31]   user = points of that day, with [Game]
//                      DayAndYearTops=yes in config.ini
//   [Year 2026]        user = points of that calendar year, likewise
//
// The last 12 weeks and the last 12 months are kept, and the last 14 days
// and 3 years.
//
// Rewriting a file of a hundred thousand players takes longer than the
// rest of a correct answer together, so an answer is recorded in the
// PlayerStats object that took it and reaches the file at its next flush()
// (the game's statistics flush when it asks the next question, when it
// stops and when it ends). The answers an object holds are its own: its
// readers flush them first, so what they read is complete, while another
// PlayerStats of the same file reads only what the file holds.
#include "ScoreTable.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct PlayerRecord
{
    QString name;
    int answers = 0;
    int bestRun = 0;
    qint64 fastestMs = -1;  // -1: none
};

class PlayerStats
{
public:
    explicit PlayerStats(QString statsFile);

    const QString &file() const { return m_file; }

    // Every player with a record, names as stored, in order of name
    // regardless of letter case.
    QList<PlayerRecord> records() const;
    // The record of `name` (in any letter case; the name as asked), nothing
    // for a player without one.
    std::optional<PlayerRecord> record(const QString &name) const;

    // The period's points, highest first, equal points by name regardless
    // of letter case, as the leaderboard ranks; the `count` best, or every
    // player with points for a count of 0 or less. Points above 32767 or
    // that are no whole number are left out. Ranked once per change of the
    // file.
    QList<ScoreEntry> topOfWeek(const QDate &day, int count) const;
    QList<ScoreEntry> topOfMonth(const QDate &day, int count) const;
    QList<ScoreEntry> topOfDay(const QDate &day, int count) const;
    QList<ScoreEntry> topOfYear(const QDate &day, int count) const;

    // The sections of the periods `day` falls in: "Week 2026-W51" (ISO week
    // and its year), "Month 2026-12".
    static QString weekSection(const QDate &day);
    static QString monthSection(const QDate &day);
    // "Day 2026-12-31", "Year 2026".
    static QString daySection(const QDate &day);
    static QString yearSection(const QDate &day);

    // The periods an answer counts in: weeks and months always, days and
    // years only where the operator asked for them, so a file without them
    // stays as it always was.
    enum class Periods { WeeksAndMonths, AlsoDaysAndYears };

    // One correct answer of `name` on `day`: one answer more, the `points`
    // it paid in its week and its month (and its day and year, as `periods`
    // says), `run` (the answers in a row it makes) as the best run if it is
    // one, `answerMs` as the fastest answer if it is one (below 0: not
    // known). Held in this object until its next flush(). False for a name
    // that cannot be a key.
    bool recordAnswer(const QString &name, const QDate &day, int run, qint64 answerMs, int points = 1,
                      Periods periods = Periods::WeeksAndMonths);

    // Answers recorded here and not written yet.
    int pendingAnswers() const { return int(m_pending.size()); }
    // Those answers, each as its player and the points it paid.
    QList<QPair<QString, int>> pendingPoints() const;

    // Writes the answers recorded since the last flush, all in one atomic
    // write. It does not wait for the disk to hold the file, so a power cut
    // may cost the last answers, never the file. True when there was
    // nothing to write or the write succeeded; answers that could not be
    // written (a full disk) wait for the next flush.
    // Readers call it too, which is why it is const: writing the answers
    // out changes nothing a reader of this object can see.
    bool flush() const;

    // Periods kept of each kind: weeks and months a year's worth; days two
    // weeks, enough for "yesterday" and the week before; years a few, as
    // they are few and long.
    static constexpr int kKeptPeriods = 12;
    static constexpr int kKeptDays = 14;
    static constexpr int kKeptYears = 3;

private:
    struct PendingAnswer
    {
        QString name;
        QDate day;
        int run;
        qint64 answerMs;
        int points;
        Periods periods;
    };

    QList<ScoreEntry> topOf(const QString &section, int count) const;

    QString m_file;
    mutable QList<PendingAnswer> m_pending;
};
