/*
 * Plays a list of answers against chat lines until each one is found. The constructor parses the
 * stored list once; hear() then tests a line against the answers still open and appends a match to
 * TriviaState::Finds. Which answers are open is not stored here: foundFlags() works it out from
 * Finds on each call, and the joined answers, hint masks and remaining count follow from it.
 * found() names the answer whose index hear() left behind, so it belongs after a find.
 */
#include "KaosQuestion.h"
#include "DataFiles.h"
#include "TriviaState.h"

#include <algorithm>

namespace {
const QString kBetween = QStringLiteral(", ");
} // namespace

// The set name is moved into the base class first, so the later initialisers and the body read it
// back through this->set() and not from the parameter.
KaosQuestion::KaosQuestion(const DataFiles &files, TriviaState &state, QString set, int number)
    : QuestionKind(std::move(set), number),
      m_state(state),
      m_question(files.question(this->set(), number)),
      m_mode(files.lenientAnswers(this->set()) ? MatchMode::Lenient : MatchMode::Exact)
{
    for (const QStringList &alternatives : Answers(files.answer(this->set(), number))) {
        Answer answer;
        answer.alternatives = alternatives;
        // hear() indexes the matchers by the position of the alternative, so both lists must stay
        // equally long.
        answer.matchers.resize(alternatives.size());
        m_answers.append(answer);
    }
}

KindLine KaosQuestion::askingLine(const QString &question, int count)
{
    return {QStringLiteral("KaosQuestion"),
            {{QStringLiteral("*question*"), question}, {QStringLiteral("*count*"), QString::number(count)}}};
}

// Splits on ";" first and on "|" within each part, so "A|B; C" gives {A, B} and {C}. Blank
// alternatives are dropped, but an answer left with none stays as an empty entry, as in "A;;C",
// which is how Unplayable() notices it.
QList<QStringList> KaosQuestion::Answers(const QString &stored)
{
    QList<QStringList> answers;
    for (const QString &part : stored.split(u';')) {
        QStringList alternatives;
        for (const QString &alternative : part.split(u'|'))
            if (const QString trimmed = alternative.trimmed(); !trimmed.isEmpty())
                alternatives << trimmed;
        answers << alternatives;
    }
    return answers;
}

QString KaosQuestion::Unplayable(const QString &stored)
{
    const QList<QStringList> answers = Answers(stored);
    if (answers.size() > kMaxAnswers)
        return QStringLiteral("it has %1 KAOS answers, more than %2").arg(answers.size()).arg(kMaxAnswers);
    for (const QStringList &answer : answers)
        if (answer.isEmpty())
            return QStringLiteral("one of its KAOS answers is empty");
    return QString();
}

QStringList KaosQuestion::answersToFind() const
{
    // Each answer goes by its first alternative, the same spelling hear() puts into Finds, so the
    // two lists can be compared.
    QStringList answers;
    for (const Answer &answer : m_answers)
        answers << answer.alternatives.value(0);
    return answers;
}

QList<bool> KaosQuestion::foundFlags() const
{
    // A list that names one answer twice has two to find: each find marks
    // one of them.
    QStringList finds = m_state.Finds;
    QList<bool> found;
    for (const Answer &answer : m_answers)
        found << finds.removeOne(answer.alternatives.value(0));
    return found;
}

QString KaosQuestion::join(bool foundToo) const
{
    const QList<bool> found = foundFlags();
    QStringList shown;
    for (qsizetype i = 0; i < m_answers.size(); ++i)
        if (foundToo || !found[i])
            shown << m_answers[i].alternatives.value(0);
    return shown.join(kBetween);
}

QString KaosQuestion::shownAnswer() const
{
    return join(true);
}

// Answers already found stay readable; in the others each run of hinted characters is masked after
// its opening ones, and the characters between runs are kept. With hint 2 a run of six shows two
// and a run of three shows one, as 3 / 2 is 1; a run of one shows nothing.
QString KaosQuestion::masked(int hint) const
{
    const QList<bool> found = foundFlags();
    QStringList shown;
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        QString text = m_answers[i].alternatives.value(0);
        if (!found[i]) {
            for (qsizetype begin = 0; begin < text.size();) {
                if (!IsHintedCharacter(text[begin])) {
                    ++begin;
                    continue;
                }
                qsizetype end = begin;
                while (end < text.size() && IsHintedCharacter(text[end]))
                    ++end;
                // Half a word at most, so a hint never gives a short one away.
                const qsizetype open = qMin(qsizetype(hint), (end - begin) / 2);
                for (qsizetype i = begin + open; i < end; ++i)
                    text[i] = u'-';
                begin = end;
            }
        }
        shown << text;
    }
    return shown.join(kBetween);
}

void KaosQuestion::said()
{
    // Finds made before the question is said count here too: the opening mask shows those answers
    // in full and opens no letter of the rest.
    m_state.CurrentAnswer = shownAnswer();
    m_state.HintMask = masked(0);
    m_state.HintLevel = -1;
}

QString KaosQuestion::nextHint()
{
    // The hint step that says it has begun: phase 2 gives the first.
    m_state.HintMask = masked(qBound(1, int(m_state.QuestionPhase) - 1, 3));
    return m_state.HintMask;
}

// Whatever is found meanwhile, a letter shown is no fewer bytes than the
// "-" it replaces.
QString KaosQuestion::widestHint() const
{
    return join(true);
}

Heard KaosQuestion::hear(const QString &text, const ChatEncoding &channel)
{
    // Taken apart once: a line meets up to twenty answers.
    const AnswerMatcher::Line line = AnswerMatcher::takeApart(text, m_mode);
    const QList<bool> found = foundFlags();
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        Answer &answer = m_answers[i];
        if (found[i])
            continue;
        for (qsizetype a = 0; a < answer.alternatives.size(); ++a) {
            if (!answer.matchers[a].matches(answer.alternatives[a], m_mode, line, channel))
                continue;
            // The first alternative is stored whichever one matched, because foundFlags() looks
            // for that spelling; storing the matched one would leave the answer open.
            m_state.Finds << answer.alternatives.value(0);
            m_lastFound = int(i);
            return m_state.Finds.size() >= m_answers.size() ? Heard::AllFound : Heard::AnswerFound;
        }
    }
    return Heard::Nothing;
}

KindLine KaosQuestion::found() const
{
    // hear() has added the find by now, so *left* no longer counts it: with three answers and the
    // first just found, it is 2.
    const QList<bool> found = foundFlags();
    const auto left = std::count(found.cbegin(), found.cend(), false);
    const QString answer = m_lastFound >= 0 ? m_answers[m_lastFound].alternatives.value(0) : QString();
    return {QStringLiteral("KaosFound"),
            {{QStringLiteral("*answer*"), answer}, {QStringLiteral("*left*"), QString::number(left)}}};
}

KindLine KaosQuestion::timeUp() const
{
    return {QStringLiteral("KaosMissed"), {{QStringLiteral("*answer*"), join(false)}}};
}
