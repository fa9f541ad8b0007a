/*
 * Routes statistics work through stats(), which first makes sure the store belongs to the
 * statistics file named now.
 */
#include "GameStatistics.h"

GameStatistics::GameStatistics(const DataFiles &files) : m_files(files), m_stats(files.statsFile()) {}

GameStatistics::~GameStatistics()
{
    m_stats.flush();
}

PlayerStats &GameStatistics::stats()
{
    if (m_stats.file() != m_files.statsFile()) {
        // Answers still held must reach the old file before the assignment replaces the object
        // holding them.
        m_stats.flush();
        m_stats = PlayerStats(m_files.statsFile());
    }
    return m_stats;
}

void GameStatistics::questionAnswered(const CorrectAnswer &answer)
{
    stats().recordAnswer(answer.user, answer.when.date(), answer.run, answer.answerMs, answer.points,
                         m_files.dayAndYearTops() ? PlayerStats::Periods::AlsoDaysAndYears
                                                  : PlayerStats::Periods::WeeksAndMonths);
}
