/*
 * Queues correct answers in memory and folds them into per-player totals and per-period points in
 * one profile file. recordAnswer only appends to m_pending; flush takes the whole queue and
 * applies it inside a single modINI::edit. The methods that read the file call flush first, while
 * pendingPoints looks at the queue alone. The static section functions give writing and ranking
 * the same period names, and those names must sort by date because old periods are dropped in name
 * order.
 */
#include "PlayerStats.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString kAnswers = QStringLiteral("Answers");
const QString kBestRun = QStringLiteral("BestRun");
const QString kFastest = QStringLiteral("Fastest");

constexpr qint64 kMaxPoints = 32767;  // what a leaderboard entry can hold
// Counts go into the int fields of PlayerRecord, so they are capped here both when written and
// when read.
constexpr qint64 kMaxCount = std::numeric_limits<int>::max();

// A count or a time as the file holds it: decimal digits only. Anything
// else (a hand edit) is no value.
std::optional<qint64> parseCount(const QString &text)
{
    // Eighteen digits stay below the qint64 limit of about 9.2e18, so the loop cannot overflow,
    // and a caller may still add an int to the result.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

int countOf(const QString &text)
{
    // Text that is no count reads as 0. The cap is applied before the cast, so a huge number
    // becomes the largest int instead of wrapping.
    return int(std::min(parseCount(text).value_or(0), kMaxCount));
}

// Drops the oldest periods of one kind beyond the kept number; the period
// just written stays whatever the clock did.
void dropOldPeriods(modINI::Edit &file, const QRegularExpression &kind, const QString &current, int kept)
{
    // The current period is left out of the candidates, so it cannot be removed even when its name
    // sorts first.
    QStringList periods;
    for (const QString &name : file.sectionNames())
        if (kind.match(name).hasMatch() && name.compare(current, Qt::CaseInsensitive) != 0)
            periods << name;
    // Zero-padded numbers: the order of the names is the order in time.
    std::sort(periods.begin(), periods.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The current period takes one of the kept places, so kept - 1 others remain. With kept = 12
    // and 12 others, i = 0 passes (11 < 12) and i = 1 does not, so just the oldest goes.
    for (qsizetype i = 0; i + kept - 1 < periods.size(); ++i)
        file.removeSection(periods[i]);
}

} // namespace

PlayerStats::PlayerStats(QString statsFile) : m_file(std::move(statsFile)) {}

QString PlayerStats::weekSection(const QDate &day)
{
    int year = 0;
    // weekNumber also sets the year the ISO week belongs to, which can differ from day.year()
    // around New Year: 2027-01-01 falls in "Week 2026-W53".
    const int week = day.weekNumber(&year);
    return QStringLiteral("Week %1-W%2").arg(year, 4, 10, QChar(u'0')).arg(week, 2, 10, QChar(u'0'));
}

QString PlayerStats::monthSection(const QDate &day)
{
    // The zero padding matters: without it month 10 would sort before month 9 and dropOldPeriods
    // would remove the wrong one.
    return QStringLiteral("Month %1-%2").arg(day.year(), 4, 10, QChar(u'0')).arg(day.month(), 2, 10, QChar(u'0'));
}

QString PlayerStats::daySection(const QDate &day)
{
    return QStringLiteral("Day %1-%2-%3")
        .arg(day.year(), 4, 10, QChar(u'0'))
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(day.day(), 2, 10, QChar(u'0'));
}

QString PlayerStats::yearSection(const QDate &day)
{
    return QStringLiteral("Year %1").arg(day.year(), 4, 10, QChar(u'0'));
}

QList<PlayerRecord> PlayerStats::records() const
{
    flush();
    // The three sections are merged under the folded name. The first spelling met is the one
    // shown, so "Bob" in Answers and "bob" in BestRun make one record named Bob. values() follows
    // the map's key order, which sorts the result.
    QMap<QString, PlayerRecord> byName;  // by folded name: keys match in any letter case
    auto collect = [&](const QString &section, auto store) {
        modINI::forEachKey(section, m_file, [&](const QString &name, const QString &value) {
            PlayerRecord &r = byName[name.toCaseFolded()];
            if (r.name.isEmpty())
                r.name = name;
            store(r, value);
        });
    };
    collect(kAnswers, [](PlayerRecord &r, const QString &v) { r.answers = countOf(v); });
    collect(kBestRun, [](PlayerRecord &r, const QString &v) { r.bestRun = countOf(v); });
    // A time of 0 is a real value, so a missing or malformed one becomes -1, not 0.
    collect(kFastest, [](PlayerRecord &r, const QString &v) { r.fastestMs = parseCount(v).value_or(-1); });
    return byName.values();
}

std::optional<PlayerRecord> PlayerStats::record(const QString &name) const
{
    flush();
    const QString answers = ReadINI(kAnswers, name, kAbsent, m_file);
    const QString bestRun = ReadINI(kBestRun, name, kAbsent, m_file);
    const QString fastest = ReadINI(kFastest, name, kAbsent, m_file);
    // One key in one of the sections is enough for a record; the fields without a value then keep
    // 0, or -1 for the time.
    if (answers == kAbsent && bestRun == kAbsent && fastest == kAbsent)
        return std::nullopt;
    return PlayerRecord{name, countOf(answers), countOf(bestRun), parseCount(fastest).value_or(-1)};
}

QList<ScoreEntry> PlayerStats::topOf(const QString &section, int count) const
{
    // TopOfSection reads the file, so queued answers must be written first. If that write fails
    // they stay queued and the ranking shows what the file holds.
    flush();
    return TopOfSection(m_file, section, count);
}

QList<ScoreEntry> PlayerStats::topOfWeek(const QDate &day, int count) const
{
    return topOf(weekSection(day), count);
}

QList<ScoreEntry> PlayerStats::topOfMonth(const QDate &day, int count) const
{
    return topOf(monthSection(day), count);
}

QList<ScoreEntry> PlayerStats::topOfDay(const QDate &day, int count) const
{
    return topOf(daySection(day), count);
}

QList<ScoreEntry> PlayerStats::topOfYear(const QDate &day, int count) const
{
    return topOf(yearSection(day), count);
}

bool PlayerStats::recordAnswer(const QString &name, const QDate &day, int run, qint64 answerMs, int points,
                               Periods periods)
{
    // Checked before queueing, so the caller learns of an unusable name at once and flush has only
    // storable keys to write.
    if (!modINI::isStorableKey(name))
        return false;
    m_pending.append({name, day, run, answerMs, points, periods});
    return true;
}

QList<QPair<QString, int>> PlayerStats::pendingPoints() const
{
    // One entry per queued answer, in the order recorded; a player with two answers appears twice.
    // It does not flush, so the queue stays as it is.
    QList<QPair<QString, int>> points;
    for (const PendingAnswer &answer : std::as_const(m_pending))
        points.append({answer.name, answer.points});
    return points;
}

bool PlayerStats::flush() const
{
    if (m_pending.isEmpty())
        return true;
    // The queue is emptied before the edit starts, and the local copy is what gets put back if the
    // write fails.
    const QList<PendingAnswer> answers = std::exchange(m_pending, {});
    // Both ends are anchored, so these patterns match whole period names only and the Answers,
    // BestRun and Fastest sections cannot be dropped as periods.
    static const QRegularExpression weeks(QStringLiteral("^Week \\d{4}-W\\d{2}$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression months(QStringLiteral("^Month \\d{4}-\\d{2}$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression days(QStringLiteral("^Day \\d{4}-\\d{2}-\\d{2}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression years(QStringLiteral("^Year \\d{4}$"), QRegularExpression::CaseInsensitiveOption);
    const bool written = modINI::edit(
        m_file,
        [&](modINI::Edit &file) {
            // Several answers of one player add up only because stored() reads through the same
            // edit that add() sets values in.
            for (const PendingAnswer &answer : answers) {
                const QString &name = answer.name;
                auto stored = [&](const QString &section) { return parseCount(file.value(section, name, QString())); };
                auto add = [&](const QString &section, qint64 amount, qint64 most) {
                    // A missing or malformed value counts as 0. The sum stops at the limit: 32760
                    // points plus 10 are stored as 32767.
                    file.set(section, name, QString::number(std::min(stored(section).value_or(0) + amount, most)));
                };
                add(kAnswers, 1, kMaxCount);
                if (answer.run > stored(kBestRun).value_or(0))
                    file.set(kBestRun, name, QString::number(answer.run));
                const std::optional<qint64> fastest = stored(kFastest);
                // A first known time is stored whatever it is; after that only a shorter one
                // replaces it. With 2100 stored, 1800 is written, while 2100 again or -1 changes
                // nothing.
                if (answer.answerMs >= 0 && (!fastest || answer.answerMs < *fastest))
                    file.set(kFastest, name, QString::number(answer.answerMs));
                auto addPoints = [&](const QString &period, const QRegularExpression &kind, int kept) {
                    add(period, answer.points, kMaxPoints);
                    dropOldPeriods(file, kind, period, kept);
                };
                // The answer's own day picks the sections, not the time of the flush, so an answer
                // given before midnight and written after it still counts for its day.
                addPoints(weekSection(answer.day), weeks, kKeptPeriods);
                addPoints(monthSection(answer.day), months, kKeptPeriods);
                if (answer.periods == Periods::AlsoDaysAndYears) {
                    addPoints(daySection(answer.day), days, kKeptDays);
                    addPoints(yearSection(answer.day), years, kKeptYears);
                }
            }
        },
        modINI::Sync::Unsynced);
    // A file that could not be written (a full disk) loses nothing: the
    // answers wait for the next flush, before any that came meanwhile.
    if (!written)
        m_pending = answers + m_pending;
    return written;
}
