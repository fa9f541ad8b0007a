#pragma once
// A large channel's files: a score table and the players' statistics.
#include "PlayerStats.h"

#include <QByteArray>
#include <QDate>

// userscores.ini of `players` players, scores from -100 to 2899.
inline QByteArray scoreTable(int players)
{
    QByteArray scores = "[UserScores]\r\n";
    for (int i = 0; i < players; ++i)
        scores += "player" + QByteArray::number(i) + "=" + QByteArray::number((i * 7919) % 3000 - 100) + "\r\n";
    return scores;
}

// stats.ini: every player's answers, best run and fastest answer, and the
// points of this week and month for one in ten.
inline QByteArray playerStats(int players)
{
    QByteArray answers = "[Answers]\r\n", runs = "[BestRun]\r\n", fastest = "[Fastest]\r\n";
    QByteArray week = "[" + PlayerStats::weekSection(QDate::currentDate()).toLatin1() + "]\r\n";
    QByteArray month = "[" + PlayerStats::monthSection(QDate::currentDate()).toLatin1() + "]\r\n";
    for (int i = 0; i < players; ++i) {
        const QByteArray name = "player" + QByteArray::number(i) + "=";
        answers += name + QByteArray::number(i % 500 + 1) + "\r\n";
        runs += name + QByteArray::number(i % 12 + 1) + "\r\n";
        fastest += name + QByteArray::number(900 + (i * 37) % 20000) + "\r\n";
        if (i % 10 == 0) {
            week += name + QByteArray::number(i % 40 + 1) + "\r\n";
            month += name + QByteArray::number(i % 90 + 1) + "\r\n";
        }
    }
    return answers + runs + fastest + week + month;
}
