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
    int kept = 0;  // how many of the best were kept; -1: all
    QList<ScoreEntry> top;
};

constexpr int kMaxRankedFiles = 16;
quint64 rankings = 0;

// By file and section.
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

// The `keep` best entries (-1: all) of the section.
Ranking rank(const QString &file, const QString &section, int keep)
{
    // Only the best few are kept while walking the table, so a large table
    // costs one pass and no copy of itself.
    std::vector<ScoreEntry> best;
    if (keep >= 0)
        best.reserve(size_t(keep) + 1);
    Ranking r;
    r.kept = keep;
    r.revision = modINI::forEachKey(section, file, [&best, keep](const QString &name, const QString &value) {
        const std::optional<qint16> score = ParseInt16(value);
        if (!score || *score <= 0)
            return;
        if (keep < 0) {
            best.push_back({name, *score});
            return;
        }
        const bool full = best.size() == size_t(keep);
        if (full && (keep == 0 || *score < best.back().score))
            return;
        const ScoreEntry entry{name, *score};
        if (full && !ranksAbove(entry, best.back()))
            return;
        best.insert(std::upper_bound(best.begin(), best.end(), entry, ranksAbove), entry);
        if (best.size() > size_t(keep))
            best.pop_back();
    });
    if (keep < 0)
        std::sort(best.begin(), best.end(), ranksAbove);
    r.top = QList<ScoreEntry>(best.begin(), best.end());
    ++rankings;
    return r;
}

// The ranking of the section that keeps at least `keep` entries (-1: all),
// ranked again only when the file has changed or more are asked for.
const Ranking *ranking(const QString &file, const QString &section, int keep)
{
    const quint64 revision = modINI::revision(file);
    const QString id = file + QChar(0) + section.toCaseFolded();
    if (revision == 0) {
        rankedFiles().remove(id);
        return nullptr;
    }
    auto it = rankedFiles().find(id);
    const auto enough = [keep](const Ranking &r) { return r.kept < 0 || (keep >= 0 && r.kept >= keep); };
    if (it == rankedFiles().end() || it->revision != revision || !enough(*it)) {
        if (it == rankedFiles().end() && rankedFiles().size() >= kMaxRankedFiles)
            rankedFiles().clear();
        it = rankedFiles().insert(id, rank(file, section, keep));
    }
    return &*it;
}

} // namespace

QList<ScoreEntry> TopScores(const QString &scoresFile, int count)
{
    count = std::clamp(count, 0, kMaxTopScores);
    const Ranking *r = ranking(scoresFile, QStringLiteral("UserScores"), kMaxTopScores);
    return r ? r->top.mid(0, count) : QList<ScoreEntry>();
}

QList<ScoreEntry> TopOfSection(const QString &file, const QString &section, int count)
{
    const Ranking *r = ranking(file, section, count > 0 ? count : -1);
    if (!r)
        return {};
    return count > 0 ? r->top.mid(0, count) : r->top;
}

std::optional<int> ScoreRank(const QString &scoresFile, const QString &name)
{
    const std::optional<qint16> score = ParseInt16(ReadINI(QStringLiteral("UserScores"), name, QString(), scoresFile));
    if (!score || *score <= 0)
        return std::nullopt;
    // One pass, counting who stands above: the same order as the
    // leaderboard, without ranking the whole table.
    int above = 0;
    modINI::forEachKey(QStringLiteral("UserScores"), scoresFile, [&](const QString &other, const QString &value) {
        const std::optional<qint16> theirs = ParseInt16(value);
        if (!theirs || *theirs < *score)
            return;
        if (*theirs > *score || QString::compare(other, name, Qt::CaseInsensitive) < 0)
            ++above;
    });
    return above + 1;
}

QString TopScoresList(const QList<ScoreEntry> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("nobody yet");
    QStringList items;
    int place = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        place = SharedPlace(i, i > 0 && entries[i].score == entries[i - 1].score, place);
        items << QString::number(place) + QStringLiteral(". ") + entries[i].name + QStringLiteral(" (")
                     + QString::number(entries[i].score) + u')';
    }
    return items.join(QStringLiteral(", "));
}

quint64 TopScoresRankings()
{
    return rankings;
}
