#include "PlainQuestion.h"
#include "DataFiles.h"

namespace {
// A broken random source must not hang the user-interface thread; a sound
// one reaches a hidden position long before this many draws.
constexpr int kMaxPositionDraws = 10000;
} // namespace

PlainQuestion::PlainQuestion(const DataFiles &files, TriviaState &state, QString set, int number,
                             const RandomSource &random)
    : QuestionKind(std::move(set), number),
      m_files(files),
      m_state(state),
      m_random(random),
      m_question(files.question(this->set(), number))
{
}

MatchMode PlainQuestion::matchMode() const
{
    return m_files.lenientAnswers(set()) ? MatchMode::Lenient : MatchMode::Exact;
}

// The answer and the setting are read at each use, so that an edit of the
// set shows at its next use.
QString PlainQuestion::shownAnswer() const
{
    return ShownAnswer(m_files.answer(set(), number()), matchMode());
}

void PlainQuestion::said()
{
    const MatchMode mode = matchMode();
    m_state.CurrentAnswer = ShownAnswer(m_files.answer(set(), number()), mode);
    m_state.HintMask = QString(m_state.CurrentAnswer.size(), u'-');
    m_balanced = m_files.balancedHints();
    // A lenient set hides letters and digits only: blanks and punctuation
    // show from the first hint, and only the hidden ones set the hint size.
    m_lettersOnlyHints = mode == MatchMode::Lenient || m_balanced;
    qsizetype hinted = m_state.CurrentAnswer.size();
    bool digitsOnly = true;
    if (m_lettersOnlyHints) {
        hinted = 0;
        for (qsizetype i = 0; i < m_state.CurrentAnswer.size(); ++i) {
            const QChar c = m_state.CurrentAnswer[i];
            if (IsHintedCharacter(c)) {
                ++hinted;
                digitsOnly = digitsOnly && c.isDigit();
            } else {
                m_state.HintMask[i] = c;
            }
        }
    }
    m_hinted = int(hinted);
    m_numberAnswer = m_balanced && hinted > 0 && digitsOnly;
    m_state.HintLevel = HintLevelFor(hinted);
}

bool PlainQuestion::hidden(qsizetype position) const
{
    // In a lenient set a "-" of the answer itself shows from the start.
    return m_state.HintMask[position] == u'-'
           && (!m_lettersOnlyHints
               || (position < m_state.CurrentAnswer.size() && IsHintedCharacter(m_state.CurrentAnswer[position])));
}

int PlainQuestion::drawHiddenPosition()
{
    const qsizetype length = m_state.HintMask.size();
    qint64 p = 0;
    for (int draw = 0; draw < kMaxPositionDraws; ++draw) {
        const double r = m_random ? m_random() : 0.0;
        p = RoundHalfEven(r * length);
        if (p >= 0 && p < length && hidden(p))
            return int(p);
    }
    // Only a source that keeps repeating itself ends up here: take the next
    // hidden position after the last draw instead.
    p = qBound(qint64(0), p, qint64(length - 1));
    for (qsizetype i = 0; i < length; ++i) {
        const qsizetype at = (p + i) % length;
        if (hidden(at))
            return int(at);
    }
    return -1;
}

// A letter shown is no fewer bytes than the "-" it replaces, in any of the
// connection's encodings.
QString PlainQuestion::widestHint() const
{
    QString mask = m_state.HintMask;
    if (m_state.HintLevel == -1 && !m_balanced)
        return mask;
    for (qsizetype p = 0; p < mask.size() && p < m_state.CurrentAnswer.size(); ++p)
        if (hidden(p))
            mask[p] = m_state.CurrentAnswer[p];
    return mask;
}

int PlainQuestion::BalancedShown(int hinted, int hint, bool number)
{
    if (hinted < 2 || hint < 1)
        return 0;
    // Two thirds at most, so the last hint never gives the answer away.
    const int most = qMax(1, 2 * hinted / 3);
    hint = qMin(hint, kHints);
    if (number)
        return hint == 1 ? 0 : most * (hint - 1) / (kHints - 1);
    return most * hint / kHints;
}

QString PlainQuestion::nextBalancedHint()
{
    // The hint step that says it has begun: phase 2 gives the first.
    const int hint = qBound(1, int(m_state.QuestionPhase) - 1, kHints);
    int shown = 0;
    for (qsizetype p = 0; p < m_state.HintMask.size() && p < m_state.CurrentAnswer.size(); ++p)
        if (IsHintedCharacter(m_state.CurrentAnswer[p]) && !hidden(p))
            ++shown;
    const int target = BalancedShown(m_hinted, hint, m_numberAnswer);
    for (; shown < target; ++shown) {
        const int p = drawHiddenPosition();
        if (p < 0 || p >= m_state.CurrentAnswer.size())
            break;
        m_state.HintMask[p] = m_state.CurrentAnswer[p];
    }
    return m_state.HintMask;
}

QString PlainQuestion::nextHint()
{
    if (m_balanced)
        return nextBalancedHint();
    if (m_state.HintLevel == -1)
        return m_state.HintMask;
    for (int i = 0; i <= m_state.HintLevel; ++i) {
        // A mask with nothing hidden would make the draw below wait forever.
        bool anyHidden = false;
        for (qsizetype p = 0; p < m_state.HintMask.size() && !anyHidden; ++p)
            anyHidden = hidden(p);
        if (!anyHidden)
            break;
        const int p = drawHiddenPosition();
        if (p < 0 || p >= m_state.CurrentAnswer.size())
            break;
        m_state.HintMask[p] = m_state.CurrentAnswer[p];
    }
    return m_state.HintMask;
}

Heard PlainQuestion::hear(const QString &line, const ChatEncoding &channel)
{
    return m_matcher.matches(m_files.answer(set(), number()), matchMode(), line, channel) ? Heard::AllFound
                                                                                           : Heard::Nothing;
}
