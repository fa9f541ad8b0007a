#pragma once
// What a right answer pays: the points [Game] Points gives for the hints
// the channel heard before it, added to the finder's score in the score
// table. A score the disk would not take waits and is written again at
// every step until it lands, and what never does is named at the end.
#include "DataFiles.h"
#include "Points.h"
#include "UnsavedScores.h"

#include <functional>

class PlayerStats;

class AnswerPay
{
public:
    using Log = std::function<void(const QString &text)>;

    AnswerPay(const DataFiles &files, Log log) : m_files(files), m_log(std::move(log)) {}

    // A game begins: a bad [Game] Points is named once a game, before its
    // first answer.
    void gameBegins();
    // What [Game] Points pays now; a value that is no list of points pays
    // 1, and the log names it once a game.
    Points points();

    struct Credit
    {
        qint16 old = 0;  // the score before
        QString score;   // the score now, as stored
        int points = 0;  // paid
    };
    Credit pay(const QString &name, int hintsHeard);

    // The score of `name`, a waiting one included.
    QString scoreOf(const QString &name) const { return m_unsaved.of(name); }
    // Writes the scores still waiting for the disk.
    void retry();
    bool behind() const { return !m_unsaved.empty(); }
    int waiting() const { return m_unsaved.size(); }
    // The program ends: what still waits is written a last time, and what
    // the disk would not take, scores and `stats` alike, is named as lost.
    void closeFiles(PlayerStats &stats);

private:
    void store(const QString &name, const QString &score);

    const DataFiles &m_files;
    Log m_log;
    UnsavedScores m_unsaved{m_files};
    QString m_toldPoints;  // the bad [Game] Points the log has named
};
