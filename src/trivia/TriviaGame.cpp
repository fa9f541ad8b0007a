#include "TriviaGame.h"
#include "QuestionTimer.h"

#include <cmath>
#include <limits>

namespace {
// A broken random source must not hang the user-interface thread; a sound
// one reaches a hidden position long before this many draws.
constexpr int kMaxPositionDraws = 10000;
constexpr qint16 kMaxInt16 = std::numeric_limits<qint16>::max();
} // namespace

qint64 RoundHalfEven(double value)
{
    const double down = std::floor(value);
    const double rest = value - down;
    qint64 result = static_cast<qint64>(down);
    if (rest > 0.5 || (rest == 0.5 && (result % 2) != 0))
        ++result;
    return result;
}

int HintLevelFor(qsizetype length)
{
    if (length >= 16)
        return 3;
    if (length >= 11)
        return 2;
    if (length >= 6)
        return 1;
    if (length >= 4)
        return 0;
    return -1;
}

TriviaGame::TriviaGame(const DataFiles &files, QuestionTimer &timer, SendFunction send,
                       ChatLogFunction addChat, RandomSource random)
    : m_files(files),
      m_timer(timer),
      m_send(std::move(send)),
      m_addChat(std::move(addChat)),
      m_random(std::move(random)),
      m_order(m_random),
      m_interpreter(files, *this)
{
}

void TriviaGame::Send(const QString &text)
{
    if (m_send)
        m_send(text);
}

void TriviaGame::sendUnlessEmpty()
{
    if (!m_state.MessageText.isEmpty())
        Send(m_state.MessageText);
}

void TriviaGame::StartTrivia(const QString &setName)
{
    m_state.TriviaSet = setName;
    m_state.QuestionPhase = 0;
    m_timer.setInterval(kStartDelayMs);
    m_timer.setEnabled(true);
    m_state.MessageText = m_files.templateText(QStringLiteral("Start"));
    sendUnlessEmpty();
}

void TriviaGame::StopTrivia()
{
    m_timer.setEnabled(false);
    m_state.QuestionPhase = 0;
    // Close the open question: otherwise a late answer would score and its
    // restart of the cycle would bring a stopped game back to life.
    m_state.QuestionNumber = 0;
    m_state.MessageText = m_files.templateText(QStringLiteral("Stop"));
    sendUnlessEmpty();
}

bool TriviaGame::startFromMenu(const QString &promptResult)
{
    m_state.TriviaSet = promptResult;
    if (!m_files.questionSetExists(promptResult))
        return false;
    StartTrivia(promptResult);
    return true;
}

void TriviaGame::tick()
{
    switch (m_state.QuestionPhase) {
    case 0:
        askQuestion();
        break;
    case 1:
    case 2:
    case 3:
        hintStep();
        break;
    case 4:
        timeUp();
        break;
    default:
        // Only a hand-edited state gets here; start over with a new question.
        m_state.QuestionPhase = 0;
        break;
    }
}

void TriviaGame::askQuestion()
{
    const int count = m_files.questionCount(m_state.TriviaSet);
    if (m_files.shuffled(m_state.TriviaSet)) {
        m_state.QuestionNumber = m_order.next(m_state.TriviaSet, count);
    } else {
        const double r = m_random ? m_random() : 0.0;
        const qint64 drawn = static_cast<qint64>(std::floor(count * r + 1));
        m_state.QuestionNumber = static_cast<qint16>(qBound(qint64(1), drawn, qint64(qMax(count, 1))));
    }

    m_state.MessageText = m_files.fillTemplate(
        QStringLiteral("Question"),
        {{QStringLiteral("*question*"), m_files.question(m_state.TriviaSet, m_state.QuestionNumber)}});
    sendUnlessEmpty();

    m_timer.setInterval(m_files.hintDelayMs());
    m_state.QuestionPhase = 1;
    m_state.CurrentAnswer = m_files.answer(m_state.TriviaSet, m_state.QuestionNumber);
    m_state.HintMask = QString(m_state.CurrentAnswer.size(), u'-');
    m_state.HintLevel = HintLevelFor(m_state.CurrentAnswer.size());
}

void TriviaGame::hintStep()
{
    ++m_state.QuestionPhase;
    // With hints off the step still counts, so time-up comes just as late.
    if (m_files.hintsEnabled(m_state.TriviaSet))
        SendHint();
}

void TriviaGame::timeUp()
{
    m_state.MessageText = m_files.fillTemplate(
        QStringLiteral("TimeUp"),
        {{QStringLiteral("*answer*"), m_files.answer(m_state.TriviaSet, m_state.QuestionNumber)}});
    sendUnlessEmpty();

    m_state.AnswerRow = 0;
    m_state.QuestionPhase = 0;
    m_state.QuestionNumber = 0;
    m_timer.setInterval(m_files.questionDelayMs());
}

void TriviaGame::SendHint()
{
    m_state.MessageText = m_files.templateText(QStringLiteral("Hint"));
    const QString mask = BuildHint();
    m_state.MessageText = FillTemplate(m_state.MessageText, {{QStringLiteral("*hint*"), mask}});
    sendUnlessEmpty();
}

int TriviaGame::drawHiddenPosition()
{
    const QString &mask = m_state.HintMask;
    const qsizetype length = mask.size();
    qint64 p = 0;
    for (int draw = 0; draw < kMaxPositionDraws; ++draw) {
        const double r = m_random ? m_random() : 0.0;
        p = RoundHalfEven(r * length);
        if (p >= 0 && p < length && mask[p] == u'-')
            return int(p);
    }
    // Only a source that keeps repeating itself ends up here: take the next
    // hidden position after the last draw instead.
    p = qBound(qint64(0), p, qint64(length - 1));
    for (qsizetype i = 0; i < length; ++i) {
        const qsizetype at = (p + i) % length;
        if (mask[at] == u'-')
            return int(at);
    }
    return -1;
}

QString TriviaGame::BuildHint()
{
    if (m_state.HintLevel == -1)
        return m_state.HintMask;
    for (int i = 0; i <= m_state.HintLevel; ++i) {
        // A mask with nothing hidden would make the draw below wait forever.
        if (!m_state.HintMask.contains(u'-'))
            break;
        const int p = drawHiddenPosition();
        if (p < 0 || p >= m_state.CurrentAnswer.size())
            break;
        m_state.HintMask[p] = m_state.CurrentAnswer[p];
    }
    return m_state.HintMask;
}

void TriviaGame::UserTalk(const QString &name, quint32 flags, const QString &text, quint32 ping, quint32 n)
{
    if (m_addChat)
        m_addChat(name + QStringLiteral(": "), kYellow, text + QStringLiteral("\r\n"), kWhite);

    if (m_files.isBanned(name))
        return;
    if (m_files.isListed(name))
        m_interpreter.ProcessCommand(name, flags, text, ping, n);

    // No question open: nothing to answer (a set is never numbered from 0).
    if (m_state.QuestionNumber == 0)
        return;
    const QString answer = m_files.answer(m_state.TriviaSet, m_state.QuestionNumber);
    // A question without an answer can never be answered, not even by an
    // empty line.
    if (answer.isEmpty() || answer.toLower() != text.toLower())
        return;

    countAnswer(name);
}

void TriviaGame::countAnswer(const QString &name)
{
    const QString user = QStringLiteral("*user*");
    const QString scoreKey = QStringLiteral("*score*");
    const QString award = QStringLiteral("*award*");

    // A hand-edited score that is no 16-bit number counts as 0; the top
    // score stays where it is rather than wrap to a negative one.
    const qint16 old = ParseInt16(m_files.score(name, QStringLiteral("0"))).value_or(0);
    const qint16 raised = old < kMaxInt16 ? qint16(old + 1) : kMaxInt16;
    m_files.setScore(name, QString::number(raised));

    m_state.MessageText = m_files.fillTemplate(
        QStringLiteral("UserAnswer"),
        {{user, name},
         {QStringLiteral("*answer*"), m_files.answer(m_state.TriviaSet, m_state.QuestionNumber)},
         {scoreKey, m_files.score(name, QStringLiteral("0"))}});
    sendUnlessEmpty();

    const QString newScore = m_files.score(name, QStringLiteral("0"));
    const QString scoreAward = m_files.scoreAward(newScore);
    if (scoreAward != kAbsent) {
        m_state.MessageText = m_files.fillTemplate(
            QStringLiteral("AwardScore"), {{user, name}, {scoreKey, newScore}, {award, scoreAward}});
        sendUnlessEmpty();
    }

    // Names are compared exactly here: Bob and bob share a score but not a run.
    if (name == m_state.LastAnswerer) {
        if (m_state.AnswerRow < kMaxInt16 - 1)
            ++m_state.AnswerRow;
    } else {
        m_state.AnswerRow = 0;
    }
    const QString row = QString::number(m_state.AnswerRow + 1);
    const QString rowAward = m_files.rowAward(row);
    if (rowAward != kAbsent) {
        m_state.MessageText = m_files.fillTemplate(
            QStringLiteral("AwardRow"), {{user, name}, {QStringLiteral("*row*"), row}, {award, rowAward}});
        sendUnlessEmpty();
    }

    m_state.LastAnswerer = name;

    m_timer.setEnabled(false);
    m_state.QuestionPhase = 0;
    m_state.QuestionNumber = 0;
    m_timer.setInterval(kAfterAnswerDelayMs);
    m_timer.setEnabled(true);
}
