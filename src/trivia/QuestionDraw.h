#pragma once
// Which question of a set comes next: drawn at random, or the next of the
// set's round (Order=shuffle, the round kept on disk), passing over (and
// logging) those that cannot be played in the channel's encoding.
#include "ChatEncoding.h"
#include "DataFiles.h"
#include "QuestionKind.h"
#include "QuestionOrder.h"

#include <functional>
#include <optional>

class QuestionDraw
{
public:
    using Log = std::function<void(const QString &text)>;

    QuestionDraw(const DataFiles &files, const RandomSource &random, Log log)
        : m_files(files), m_random(random), m_order(random), m_log(std::move(log))
    {
    }

    // A playable question of `set`, which holds `count`; nothing once
    // every one has been tried.
    std::optional<qint16> draw(const QString &set, int count, const ChatEncoding &encoding);
    // The next question when it is known without a draw: the next of a
    // shuffled set's round.
    std::optional<qint16> upcoming(const QString &set, int count);

private:
    qint16 nextOfRound(const QString &set, int count);
    // Goes on with the round kept on disk when the one in memory is another
    // set's (or none, after a restart).
    void resumeRound(const QString &set, int count);

    const DataFiles &m_files;
    const RandomSource &m_random;
    QuestionOrder m_order;
    Log m_log;
};
