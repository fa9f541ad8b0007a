/*
 * Turns game events into channel lines by filling a template into the shared MessageText and
 * passing it to the line queue. Composing and saying are separate steps joined by that text and
 * its command flag, so a line must be said before the next one is composed. The preview of coming
 * lines leaves both untouched.
 */
#include "GameAnnouncer.h"

void GameAnnouncer::compose(const QString &key, const Replacements &replacements)
{
    const QString templateText = m_files.templateText(key);
    m_state.MessageText = FillTemplate(templateText, replacements);
    // Judged on the raw template, so a player name or answer filled in cannot turn the line into a
    // command.
    m_messageMayCommand = TemplateIsCommand(templateText);
}

quint64 GameAnnouncer::sayComposed(LineRole role)
{
    if (m_state.MessageText.isEmpty())
        return 0;
    return m_lines.say(m_state.MessageText, m_messageMayCommand, role);
}

quint64 GameAnnouncer::sayCredit(const QString &name, const KindLine &found, const AnswerPay::Credit &credit, int row,
                                 const std::optional<KindLine> &won)
{
    const QString user = QStringLiteral("*user*");
    const QString scoreKey = QStringLiteral("*score*");
    const QString award = QStringLiteral("*award*");
    quint64 last = 0;
    auto announce = [&](const QString &key, const Replacements &replacements) {
        // An empty line returns 0 and must not overwrite the serial of one said earlier.
        if (const quint64 line = say(key, replacements))
            last = line;
    };
    announce(found.key, Replacements{{user, name}} + found.replacements
                            + Replacements{{scoreKey, credit.score},
                                           {QStringLiteral("*points*"), QString::number(credit.points)}});
    // One answer can pay several points, so each score reached gets its own award lookup.
    for (const QString &reached : ScoresReached(credit.old, credit.score)) {
        const QString scoreAward = m_files.scoreAward(reached);
        if (scoreAward != kAbsent)
            announce(QStringLiteral("AwardScore"), {{user, name}, {scoreKey, reached}, {award, scoreAward}});
    }
    if (row > 0) {
        const QString rowAward = m_files.rowAward(QString::number(row));
        if (rowAward != kAbsent)
            announce(QStringLiteral("AwardRow"),
                     {{user, name}, {QStringLiteral("*row*"), QString::number(row)}, {award, rowAward}});
    }
    if (won)
        announce(won->key, Replacements{{user, name}} + won->replacements);
    return last;
}

QStringList GameAnnouncer::comingLines(const QuestionKind &open) const
{
    switch (m_state.QuestionPhase) {
    case 1:
    case 2:
    case 3:
        if (!m_files.hintsEnabled(m_state.TriviaSet))
            return {};
        // Filled directly rather than through compose, which would replace the MessageText of the
        // current line.
        return {FillTemplate(m_files.templateText(QStringLiteral("Hint")),
                             {{QStringLiteral("*hint*"), open.widestHint()}})};
    case 4: {
        const KindLine line = open.timeUp();
        return {m_files.fillTemplate(line.key, line.replacements)};
    }
    default:
        return {};
    }
}
