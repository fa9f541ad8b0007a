#include "AnswerPay.h"

#include "OneLine.h"
#include "PlayerStats.h"

#include <algorithm>
#include <limits>

namespace {
constexpr qint16 kMaxInt16 = std::numeric_limits<qint16>::max();
} // namespace

void AnswerPay::gameBegins()
{
    m_toldPoints.clear();
    points();
}

Points AnswerPay::points()
{
    const QString text = m_files.pointsSetting();
    if (text.isEmpty())
        return {};
    if (const std::optional<Points> points = Points::parse(text))
        return *points;
    if (text != m_toldPoints) {
        m_toldPoints = text;
        m_log(QStringLiteral("[Game] Points=%1 in config.ini is not a list of 1 to %2 whole numbers from %3 to %4: "
                             "each answer pays 1 point.")
                  .arg(OneLine(text))
                  .arg(Points::kMostValues)
                  .arg(Points::kLeast)
                  .arg(Points::kMost));
    }
    return {};
}

AnswerPay::Credit AnswerPay::pay(const QString &name, int hintsHeard)
{
    Credit credit;
    // A hand-edited score that is no 16-bit number counts as 0; the top
    // score stays where it is rather than wrap to a negative one.
    credit.old = ParseInt16(m_unsaved.of(name)).value_or(0);
    credit.points = points().forHints(hintsHeard);
    store(name, QString::number(qint16(std::min(int(credit.old) + credit.points, int(kMaxInt16)))));
    credit.score = m_unsaved.of(name);
    return credit;
}

// A score the disk would not take (full, say) is the player's all the same:
// it is kept and written again at every step until it lands.
void AnswerPay::store(const QString &name, const QString &score)
{
    const bool first = m_unsaved.empty();
    if (!m_unsaved.store(name, score) && first)
        m_log(QStringLiteral("The score of %1 could not be written to userscores.ini; it is kept and written again "
                             "until the file takes it.")
                  .arg(OneLine(name)));
}

void AnswerPay::retry()
{
    m_unsaved.retry();
}

void AnswerPay::closeFiles(PlayerStats &stats)
{
    m_unsaved.retry();
    QList<QPair<QString, QString>> scores = m_unsaved.kept();
    std::sort(scores.begin(), scores.end());
    for (const auto &[name, score] : std::as_const(scores))
        m_log(QStringLiteral("Not written to userscores.ini, and lost as the program ends: the score of %1, %2.")
                  .arg(OneLine(name), score));
    if (stats.flush())
        return;
    for (const auto &[name, points] : stats.pendingPoints())
        m_log(QStringLiteral("Not written to stats.ini, and lost as the program ends: one answer of %1, %2 %3.")
                  .arg(OneLine(name))
                  .arg(points)
                  .arg(points == 1 ? QStringLiteral("point") : QStringLiteral("points")));
}
