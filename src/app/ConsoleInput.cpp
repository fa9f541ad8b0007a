/*
 * Walks through sent lines and completes names on plain strings, leaving the caller to put the
 * results into the input line. InputHistory steps one place up or down its list, and add() and
 * reset() both return it to the bottom. NameCompleter recognises a repeated Tab by comparing text
 * and cursor with its last result, so the caller must apply that result unchanged for the cycle to
 * go on.
 */
#include "ConsoleInput.h"

#include <algorithm>

void InputHistory::add(const QString &line)
{
    if (m_lines.empty() || m_lines.back() != line) {
        m_lines.push_back(line);
        // Dropping the oldest line shifts every index; the reset() below makes m_place fit again.
        if (m_lines.size() > size_t(kSize))
            m_lines.pop_front();
    }
    reset();
}

void InputHistory::reset()
{
    m_place = int(m_lines.size());
    m_draft.clear();
}

QString InputHistory::older(const QString &current)
{
    if (m_place == 0)
        return current;
    // Saved at the bottom alone: on later steps `current` is normally a history line and would
    // overwrite the draft.
    if (m_place == int(m_lines.size()))
        m_draft = current;
    return m_lines[size_t(--m_place)];
}

QString InputHistory::newer(const QString &current)
{
    if (m_place >= int(m_lines.size()))
        return current;
    ++m_place;
    return m_place == int(m_lines.size()) ? m_draft : m_lines[size_t(m_place)];
}

void NameCompleter::reset()
{
    m_matches.clear();
    m_lastCursor = -1;
}

bool NameCompleter::cycling(const QString &text, int cursor) const
{
    return !m_matches.isEmpty() && text == m_lastText && cursor == m_lastCursor;
}

bool NameCompleter::complete(const QString &text, int cursor, const QStringList &names, Result *result)
{
    cursor = std::clamp(cursor, 0, int(text.size()));
    if (cycling(text, cursor)) {
        m_index = (m_index + 1) % int(m_matches.size());
    } else {
        reset();
        int start = cursor;
        while (start > 0 && !text[start - 1].isSpace())
            --start;
        const QString word = text.mid(start, cursor - start);
        if (word.isEmpty())
            return false;
        for (const QString &name : names)
            if (name.startsWith(word, Qt::CaseInsensitive) && !m_matches.contains(name))
                m_matches << name;
        if (m_matches.isEmpty())
            return false;
        m_index = 0;
        m_start = start;
        // The rest of the word under the cursor goes with it, and a blank
        // that follows already separates the name.
        int end = cursor;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        // With "bo there" and the cursor after "bo", the tail becomes "there", so Bob gives "Bob
        // there" with one blank.
        if (end < text.size())
            ++end;
        m_tail = text.mid(end);
    }
    const QString inserted = m_matches[m_index] + QLatin1Char(' ');
    result->text = text.left(m_start) + inserted + m_tail;
    result->cursor = m_start + int(inserted.size());
    m_lastText = result->text;
    m_lastCursor = result->cursor;
    return true;
}
