/*
 * Joins the score table with the statistics file, from two directions. LoadStandings walks the
 * whole "UserScores" section and then merges the records in by case-folded name, while
 * LoadLeaderboard starts from the few best scores and looks up the record of each. Both ask
 * statsKept first, and without statistics they return rows that hold scores alone.
 */
#include "Standings.h"

#include "PlayerStats.h"
#include "modINI.h"

#include <QHash>

namespace {
// Leaves name, score and hasScore alone, so a row that came from the score table keeps them.
void addRecord(PlayerStanding &player, const PlayerRecord &record)
{
    player.answers = record.answers;
    player.bestRun = record.bestRun;
    player.fastestMs = record.fastestMs;
}

bool statsKept(const DataFiles &files)
{
    // Revisions of a parsed file start at 1, so 0 means missing or unreadable; an existing but
    // empty file counts as kept.
    return modINI::revision(files.statsFile()) != 0;
}
} // namespace

Standings LoadStandings(const DataFiles &files)
{
    Standings standings;
    // Keys match in any letter case: so do the two files' names.
    QHash<QString, size_t> byName;
    modINI::forEachKey(QStringLiteral("UserScores"), files.scoresFile(),
                       [&](const QString &name, const QString &value) {
                           PlayerStanding player;
                           player.name = name;
                           // A value that does not parse still gets its row, with score 0 and
                           // hasScore false, so its statistics can join it below.
                           if (const std::optional<qint16> score = ParseInt16(value)) {
                               player.score = *score;
                               player.hasScore = true;
                           }
                           // Must come before the push_back: the size now is the index the new row
                           // will get. An index also stays valid when the vector grows.
                           byName.insert(name.toCaseFolded(), standings.players.size());
                           standings.players.push_back(std::move(player));
                       });
    standings.statsKept = statsKept(files);
    if (!standings.statsKept)
        return standings;
    for (const PlayerRecord &record : PlayerStats(files.statsFile()).records()) {
        const auto found = byName.constFind(record.name.toCaseFolded());
        if (found != byName.constEnd()) {
            addRecord(standings.players[*found], record);
            continue;
        }
        PlayerStanding player;
        player.name = record.name;
        addRecord(player, record);
        standings.players.push_back(std::move(player));
    }
    return standings;
}

Leaderboard LoadLeaderboard(const DataFiles &files, const QDate &day, int places, int periodPlaces)
{
    Leaderboard board;
    board.statsKept = statsKept(files);
    const PlayerStats stats(files.statsFile());
    for (const ScoreEntry &entry : TopOfSection(files.scoresFile(), QStringLiteral("UserScores"), places)) {
        PlayerStanding player;
        player.name = entry.name;
        player.score = entry.score;
        player.hasScore = true;
        if (board.statsKept) {
            if (const std::optional<PlayerRecord> record = stats.record(entry.name))
                addRecord(player, *record);
        }
        board.top.push_back(std::move(player));
    }
    if (board.statsKept) {
        board.week = stats.topOfWeek(day, periodPlaces);
        board.month = stats.topOfMonth(day, periodPlaces);
        // Asked only when statistics are kept, so without them dayAndYear stays false whatever
        // config.ini says.
        board.dayAndYear = files.dayAndYearTops();
        if (board.dayAndYear) {
            board.day = stats.topOfDay(day, periodPlaces);
            board.year = stats.topOfYear(day, periodPlaces);
        }
    }
    return board;
}
