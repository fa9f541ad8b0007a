#include "ScoreTable.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

struct Ranking
{
    quint64 revision = 0;
    QList<ScoreEntry> top;
};

constexpr int kMaxRankedFiles = 16;
quint64 rankings = 0;

QHash<QString, Ranking> &rankedFiles()
{
    static QHash<QString, Ranking> files;
    return files;
}

bool ranksAbove(const ScoreEntry &a, const ScoreEntry &b)
{
    if (a.score != b.score)
        return a.score > b.score;
    // Keys that differ only in letter case are one entry, so the exact
    // comparison only makes the order total.
    const int byName = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    return byName != 0 ? byName < 0 : a.name < b.name;
}

Ranking rank(const QString &scoresFile)
{
    // Only the best few are kept while walking the table, so a large table
    // costs one pass and no copy of itself.
    std::vector<ScoreEntry> best;
    best.reserve(kMaxTopScores + 1);
    Ranking r;
    r.revision = modINI::forEachKey(QStringLiteral("UserScores"), scoresFile,
                                    [&best](const QString &name, const QString &value) {
                                        const std::optional<qint16> score = ParseInt16(value);
                                        if (!score || *score <= 0)
                                            return;
                                        const bool full = best.size() == size_t(kMaxTopScores);
                                        if (full && *score < best.back().score)
                                            return;
                                        const ScoreEntry entry{name, *score};
                                        if (full && !ranksAbove(entry, best.back()))
                                            return;
                                        best.insert(std::upper_bound(best.begin(), best.end(), entry, ranksAbove),
                                                    entry);
                                        if (best.size() > size_t(kMaxTopScores))
                                            best.pop_back();
                                    });
    r.top = QList<ScoreEntry>(best.begin(), best.end());
    ++rankings;
    return r;
}

} // namespace

QList<ScoreEntry> TopScores(const QString &scoresFile, int count)
{
    count = std::clamp(count, 0, kMaxTopScores);
    const quint64 revision = modINI::revision(scoresFile);
    if (revision == 0) {
        rankedFiles().remove(scoresFile);
        return {};
    }
    auto it = rankedFiles().find(scoresFile);
    if (it == rankedFiles().end() || it->revision != revision) {
        if (it == rankedFiles().end() && rankedFiles().size() >= kMaxRankedFiles)
            rankedFiles().clear();
        it = rankedFiles().insert(scoresFile, rank(scoresFile));
    }
    return it->top.mid(0, count);
}

QString TopScoresList(const QList<ScoreEntry> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("nobody yet");
    QStringList items;
    for (qsizetype i = 0; i < entries.size(); ++i)
        items << QString::number(i + 1) + QStringLiteral(". ") + entries[i].name + QStringLiteral(" (")
                     + QString::number(entries[i].score) + u')';
    return items.join(QStringLiteral(", "));
}

quint64 TopScoresRankings()
{
    return rankings;
}
