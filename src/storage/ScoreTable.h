#pragma once
// The leaderboard: the highest scores of the score table. Ranking a large
// table costs a pass over every entry, so a file's ranking is kept until the
// file changes and every request in between is answered from it.
#include <QList>
#include <QString>

#include <optional>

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

// The same ranking of any section of whole numbers keyed by user name (the
// points of a period in stats.ini): its `count` highest values, or every
// positive one for a count of 0 or less, ranked once per change of the file.
QList<ScoreEntry> TopOfSection(const QString &file, const QString &section, int count);

// Where `name` stands in the score table, in the leaderboard's order, from
// 1; nothing for a user without a score above 0.
std::optional<int> ScoreRank(const QString &scoresFile, const QString &name);

// The place of the entry at `index` of a list ranked highest first, where
// equal scores share the place of the first of them: 1, 1, 3 for 900, 900,
// 12. `tiesPrevious`: its score is the one before it; `previous`: the place
// that one got.
inline int SharedPlace(qsizetype index, bool tiesPrevious, int previous)
{
    return index > 0 && tiesPrevious ? previous : int(index) + 1;
}

// "1. Ann (12), 1. bob (12), 3. Cy (7)", equal scores sharing a place, or
// "nobody yet" for an empty list.
QString TopScoresList(const QList<ScoreEntry> &entries);

// How many times a table has been ranked since the program started: once
// per change of a file, however often it is asked for.
quint64 TopScoresRankings();
