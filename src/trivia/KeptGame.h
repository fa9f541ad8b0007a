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

struct KeptGame
{
    QString set;
    qint16 question = 0;
    int matchTo = 0;
    QList<QPair<QString, int>> matchPoints;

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
