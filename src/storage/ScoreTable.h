#pragma once
// The leaderboard: the highest scores of the score table. Ranking a large
// table costs a pass over every entry, so a file's ranking is kept until the
// file changes and every request in between is answered from it.
#include <QList>
#include <QString>

struct ScoreEntry
{
    QString name;  // as stored
    qint16 score = 0;
};

// Most places a leaderboard shows.
constexpr int kMaxTopScores = 10;

// The `count` highest scores (at most kMaxTopScores) of section "UserScores"
// of `scoresFile`, highest first, equal scores by name regardless of letter
// case. Scores of 0 or less, and values that are no 16-bit whole number,
// are left out.
QList<ScoreEntry> TopScores(const QString &scoresFile, int count);

// "1. Ann (12), 2. bob (7)", or "nobody yet" for an empty list.
QString TopScoresList(const QList<ScoreEntry> &entries);

// How many times a score table has been ranked since the program started:
// once per change of a file, however often it is asked for.
quint64 TopScoresRankings();
