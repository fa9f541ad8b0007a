#pragma once
// Scores the score table would not take (a full disk, say): the players'
// all the same, kept here and written again until the file takes them.
// Names are kept regardless of letter case, as the table keys them.
#include "DataFiles.h"

#include <QHash>
#include <QPair>
#include <QString>

class UnsavedScores
{
public:
    explicit UnsavedScores(const DataFiles &files) : m_files(files) {}

    // Writes `score` as `name`'s; false when the file would not take it,
    // and the score is kept here.
    bool store(const QString &name, const QString &score);
    // The player's score: the one kept here, else the file's.
    QString of(const QString &name) const;
    // Writes what is kept once more; what lands is forgotten here.
    void retry();
    bool empty() const { return m_kept.isEmpty(); }
    int size() const { return int(m_kept.size()); }
    // What is kept, each as the name as spelled and its score.
    QList<QPair<QString, QString>> kept() const { return m_kept.values(); }

private:
    const DataFiles &m_files;
    QHash<QString, QPair<QString, QString>> m_kept;  // folded name: the name as spelled, its score
};
