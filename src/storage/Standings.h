#pragma once
// What the Scores window and the leaderboard page show of the players:
// their scores, joined with their statistics once the program keeps them.
#include "DataFiles.h"
#include "ScoreTable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <vector>

struct PlayerStanding
{
    QString name;           // as stored
    qint16 score = 0;       // 0 for a player with statistics only
    bool hasScore = false;  // the score table holds a whole 16-bit number for the name
    int answers = 0;
    int bestRun = 0;
    qint64 fastestMs = -1;  // -1: none measured
};

// Every player of the score table and of the statistics, in no particular
// order; a player found in both, in any letter case, is one row.
struct Standings
{
    std::vector<PlayerStanding> players;
    bool statsKept = false;  // the statistics file exists
};

Standings LoadStandings(const DataFiles &files);

// The best players by score with their statistics, and the best of the
// week and the month of `day` by their points, and of its day and year
// where config.ini asks for those tops.
struct Leaderboard
{
    std::vector<PlayerStanding> top;  // highest first, scores above 0 only
    bool statsKept = false;
    QList<ScoreEntry> week;
    QList<ScoreEntry> month;
    bool dayAndYear = false;  // [Game] DayAndYearTops=yes
    QList<ScoreEntry> day;
    QList<ScoreEntry> year;
};

Leaderboard LoadLeaderboard(const DataFiles &files, const QDate &day, int places, int periodPlaces);
