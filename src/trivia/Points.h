#pragma once
// What a correct answer pays, by the hints the question had given when it
// was found: [Game] Points=5,3,2,1 pays 5 before the first hint, 3 after
// one, 2 after two and 1 after three. A shorter list pays its last value
// for every hint beyond it. Without the key, and with a value that is no
// such list, every answer pays 1, as answers always did.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Points
{
public:
    static constexpr int kMostValues = 4;  // before the first hint, and after each of three
    static constexpr int kLeast = 1;
    static constexpr int kMost = 100;

    // One point for every answer.
    Points() = default;

    // 1 to 4 whole numbers from 1 to 100, in ASCII digits, separated by
    // commas, with blanks around them allowed; nothing for anything else.
    static std::optional<Points> parse(const QString &text);

    // For an answer found after `hintsGiven` hints.
    int forHints(int hintsGiven) const;

    const QList<int> &values() const { return m_values; }

private:
    explicit Points(QList<int> values) : m_values(std::move(values)) {}
    QList<int> m_values{1};
};

// The scores whose awards an answer that raised a score from `old` to
// `raised` (as read back, in its own spelling, the last) has reached, in
// order: a score that a jump passes over was reached all the same.
QStringList ScoresReached(qint16 old, const QString &raised);
