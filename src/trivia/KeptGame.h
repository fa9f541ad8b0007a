#pragma once
// The game that ran when the program ended, kept in resume.ini of the
// program folder so that the next start goes on with it ([Game]
// Resume=yes): its set and the question open then, whole, which is asked
// again in full with what was found of it kept. The round of a shuffled set
// is kept with the set itself. The file is written whole or not at all, so
// an end at any moment leaves either the old state or the new one.
//
//   [Game]
//   Set=trivia
//   Question=12      the question open, 0 between questions
//   MatchTo=20       a match's target; 0 or no key: no match
//   [Question]       the open question, while one is open
//   Phase=2
//   Hints=1          hint lines the channel heard
//   Finds=2          how many answers were found, listed in [Finds]
//   [Finds]
//   1=John Lennon
//   2=Paul McCartney
//   [Match]          its points, in the order the players reached them
//   Alice=7
#include "TriviaState.h"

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
    // The open question whole (its number is `question`), when one was open
    // and its part of the file can be read; its time heard means nothing to
    // another run and is not kept.
    std::optional<OpenQuestion> open;
    // Why the open question's part could not be read (a file of an older
    // version, one cut off or edited by hand): the question is asked fresh.
    QString openDamage;

    // What a game of `set` keeps with `open` the question open, or the one
    // it asks first (number 0: none), with its match's points in the order
    // the players reached them, when `match` is one.
    static KeptGame of(const QString &set, const OpenQuestion &open, const Match *match);

    bool operator==(const KeptGame &other) const;
};

// What the file at `path` keeps; nothing when there is no file, and nothing
// with `error` set when it is not one this program wrote.
std::optional<KeptGame> ReadKeptGame(const QString &path, QString *error = nullptr);
bool WriteKeptGame(const QString &path, const KeptGame &game);
// The game is not to be resumed: the file goes.
void ForgetKeptGame(const QString &path);

// The game kept for this start, when [Game] Resume=yes and it can go on: a
// kept game that cannot (a damaged file, a set gone or empty) is forgotten.
// `notes` gets the lines that tell the log what resumes and what cannot;
// nothing is kept: nothing, and no notes.
std::optional<KeptGame> TakeUpKeptGame(const DataFiles &files, QStringList *notes);

// The finds a resumed question kept, checked against the `answers` it has
// now to find: those the set no longer has count no more, and none at all
// are kept for a question of one answer, or when every answer would be
// found. `why` tells the log what was dropped, "" when nothing was.
QStringList KeptFinds(const QStringList &finds, const QStringList &answers, QString *why);
