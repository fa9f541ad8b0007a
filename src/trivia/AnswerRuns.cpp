#include "AnswerRuns.h"

#include <limits>

int AnswerRuns::answered(const QString &name)
{
    // Names are compared exactly here: Bob and bob share a score but not a run.
    if (name == m_state.LastAnswerer) {
        if (m_state.AnswerRow < std::numeric_limits<qint16>::max() - 1)
            ++m_state.AnswerRow;
    } else {
        m_state.AnswerRow = 0;
    }
    m_state.LastAnswerer = name;
    return m_state.AnswerRow + 1;
}
