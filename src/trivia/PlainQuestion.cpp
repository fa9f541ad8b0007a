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
    // A lenient set hides letters and digits only: blanks and punctuation
    // show from the first hint, and only the hidden ones set the hint size.
    m_lettersOnlyHints = mode == MatchMode::Lenient;
    qsizetype hinted = m_state.CurrentAnswer.size();
    if (m_lettersOnlyHints) {
        hinted = 0;
        for (qsizetype i = 0; i < m_state.CurrentAnswer.size(); ++i) {
            if (IsHintedCharacter(m_state.CurrentAnswer[i]))
                ++hinted;
            else
                m_state.HintMask[i] = m_state.CurrentAnswer[i];
        }
    }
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
    if (m_state.HintLevel == -1)
        return mask;
    for (qsizetype p = 0; p < mask.size() && p < m_state.CurrentAnswer.size(); ++p)
        if (hidden(p))
            mask[p] = m_state.CurrentAnswer[p];
    return mask;
}

QString PlainQuestion::nextHint()
{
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
