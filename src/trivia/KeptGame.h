#pragma once
// The game that ran when the program ended, kept in resume.ini of the
// program folder so that the next start goes on with it ([Game]
// Resume=yes): its set and the question open then, which is asked again in
// full. The round of a shuffled set is kept with the set itself. The file is
// written whole or not at all, so an end at any moment leaves either the old
// state or the new one.
//
//   [Game]
//   Set=trivia
//   Question=12      the question open, 0 between questions
//   MatchTo=20       a match's target; 0 or no key: no match
//   [Match]          its points, in the order the players reached them
//   Alice=7
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class DataFiles;
class Match;

struct KeptGame
{
    QString set;
    qint16 question = 0;
    int matchTo = 0;
    QList<QPair<QString, int>> matchPoints;

    // What a game of `set` with `question` open keeps, with its match's
    // points in the order the players reached them, when `match` is one.
    static KeptGame of(const QString &set, qint16 question, const Match *match);

    bool operator==(const KeptGame &other) const
    {
        return set == other.set && question == other.question && matchTo == other.matchTo
            && matchPoints == other.matchPoints;
    }
};

// What the file at `path` keeps; nothing when there is no file, and nothing
// with `error` set when it is not one this program wrote.
std::optional<KeptGame> ReadKeptGame(const QString &path, QString *error = nullptr);
bool WriteKeptGame(const QString &path, const KeptGame &game);
// The game is not to be resumed: the file goes.
void ForgetKeptGame(const QString &path);

// The game kept for this start, when [Game] Resume=yes and it can go on: a
// kept game that cannot (a damaged file, a set gone or empty) is forgotten,
// with `why` saying so for the log; nothing is kept: nothing, and no why.
std::optional<KeptGame> TakeUpKeptGame(const DataFiles &files, QString *why);
