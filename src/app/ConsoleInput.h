#pragma once
// The input line's conveniences, apart from the widget: the lines sent in
// this run to walk back through, and completing a channel user's name.
#include <QString>
#include <QStringList>
#include <deque>

// The last kSize lines sent, newest last. Walking starts below the newest
// line; what was being typed there comes back when the walk returns to it.
class InputHistory
{
public:
    static constexpr int kSize = 100;

    // A line that was sent. A repeat of the newest line is kept once.
    void add(const QString &line);
    // One line further back (Up), or forward (Down), from the walk's place;
    // `current` is the input line's text, kept when leaving the bottom.
    // Nothing moves past either end: the text stays as it is.
    QString older(const QString &current);
    QString newer(const QString &current);
    // The input line was cleared or sent: the next walk starts at the bottom.
    void reset();

    int size() const { return int(m_lines.size()); }

private:
    std::deque<QString> m_lines;
    int m_place = 0;  // m_lines.size(): below the newest line
    QString m_draft;
};

// Tab in the input line: the word before the cursor becomes the first
// channel user whose name starts with it (any letter case), followed by a
// blank; each further Tab puts the next such name in its place, round and
// round. Any other change of the line starts afresh.
class NameCompleter
{
public:
    struct Result
    {
        QString text;
        int cursor = 0;
    };

    // `names` in the order to offer them. False when there is nothing to
    // complete (no word before the cursor, or no name fits it); the line
    // then stays as it is.
    bool complete(const QString &text, int cursor, const QStringList &names, Result *result);
    void reset();

private:
    bool cycling(const QString &text, int cursor) const;

    QStringList m_matches;
    int m_index = 0;
    int m_start = 0;       // where the completed word begins
    QString m_tail;        // the text after the completion
    QString m_lastText;    // the line as the last completion left it
    int m_lastCursor = -1;
};
