#include "LineReads.h"

#include <algorithm>

void LineReads::clear()
{
    m_waiting.clear();
    m_heardPastMs = -1;
}

void LineReads::sent(quint32 requestId)
{
    if (m_waiting.empty())
        m_heardPastMs = -1;
    m_waiting.push_back(requestId);
}

int LineReads::answered(quint32 requestId)
{
    const auto it = std::find(m_waiting.begin(), m_waiting.end(), requestId);
    if (it == m_waiting.end())
        return 0;
    const int lines = int(it - m_waiting.begin()) + 1;
    m_waiting.erase(m_waiting.begin(), it + 1);
    m_heardPastMs = -1;
    return lines;
}

bool LineReads::heard(qint64 ms)
{
    if (m_waiting.empty())
        return false;
    if (m_heardPastMs < 0)
        m_heardPastMs = ms;
    return ms - m_heardPastMs > kPatienceMs;
}
