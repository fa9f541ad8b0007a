#include "LineReads.h"

#include <algorithm>

void LineReads::clear()
{
    m_waiting.clear();
}

void LineReads::sent(quint32 requestId, qint64 ms)
{
    m_waiting.push_back({requestId, ms});
}

int LineReads::answered(quint32 requestId)
{
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [requestId](const Read &read) { return read.requestId == requestId; });
    if (it == m_waiting.end())
        return 0;
    const int lines = int(it - m_waiting.begin()) + 1;
    m_waiting.erase(m_waiting.begin(), it + 1);
    return lines;
}

qint64 LineReads::dueMs() const
{
    return m_waiting.empty() ? -1 : m_waiting.front().sentMs + kPatienceMs;
}
