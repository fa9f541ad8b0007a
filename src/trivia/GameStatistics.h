#pragma once
// The players' statistics as the game's questions go: each correct answer
// is held here and written to stats.ini when the next question is asked,
// when the game stops and when this ends, so an answer never waits for a
// rewrite of a large file. What reads the statistics while the game runs
// (!stats, !top week) reads them through stats(), which writes what is held
// first.
#include "DataFiles.h"
#include "GameEvents.h"
#include "PlayerStats.h"

class GameStatistics : public GameListener
{
public:
    explicit GameStatistics(const DataFiles &files);
    ~GameStatistics() override;

    // The statistics of the program directory the files name now; a change
    // of directory writes what was held for the old one first.
    PlayerStats &stats();

    void questionAsked(const AskedQuestion &) override { stats().flush(); }
    void questionAnswered(const CorrectAnswer &answer) override;
    void answerFound(const CorrectAnswer &answer) override { questionAnswered(answer); }
    void gameStopped() override { stats().flush(); }

private:
    const DataFiles &m_files;
    PlayerStats m_stats;
};
