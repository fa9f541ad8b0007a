#pragma once
// What the game says: each of its lines filled from its template into the
// game's MessageText and handed, unless empty, to the lines the channel has
// not heard yet. The game learns of each piece the channel hears through
// `heard`.
#include "AnswerPay.h"
#include "DataFiles.h"
#include "GameLines.h"
#include "QuestionKind.h"

#include <optional>
#include "TriviaState.h"

class GameAnnouncer
{
public:
    GameAnnouncer(const DataFiles &files, TriviaState &state, GameChannel &channel, GameLines::Heard heard)
        : m_files(files), m_state(state), m_lines(channel, std::move(heard))
    {
    }

    // Fills the template `key` as the game's next line; the line may be a
    // server command only when the template was written as one.
    void compose(const QString &key, const Replacements &replacements = {});
    // Says MessageText unless it is empty; returns the line's serial, 0 when
    // nothing was said.
    quint64 sayComposed(LineRole role = LineRole::Other);
    quint64 say(const QString &key, const Replacements &replacements = {}, LineRole role = LineRole::Other)
    {
        compose(key, replacements);
        return sayComposed(role);
    }

    // The lines of a right answer: `found` between the *user* and the
    // *score* and *points* of `credit`, the score awards it reached, the
    // award of a run of `row` answers (0: it makes no runs), and the match's
    // `won` line. Returns the last line's serial, 0 when none was said.
    quint64 sayCredit(const QString &name, const KindLine &found, const AnswerPay::Credit &credit, int row,
                      const std::optional<KindLine> &won);

    // The line the coming step of the open question `open` says, as wide
    // as it can come out: its hint, or its time-up; none when it says
    // nothing. The question itself the game knows.
    QStringList comingLines(const QuestionKind &open) const;

    GameLines &lines() { return m_lines; }
    const GameLines &lines() const { return m_lines; }

private:
    const DataFiles &m_files;
    TriviaState &m_state;
    GameLines m_lines;
    bool m_messageMayCommand = false;  // of MessageText: see compose
};
