#pragma once
// The game as the channel heard it: the bot's lines the server broadcast in
// the channel and the players' lines there, in the server's order, and two
// rules on them alone, whatever the game thought it had said:
// - every answer is paid what [Game] Points pays for the hint lines of its
//   question the channel had heard before the answering line reached the
//   server (each find of a KAOS question on its own);
// - once the channel heard a question's end (its time-up, the credit of its
//   last find, the Stop line, a match's win, another question or another
//   game), no line of it follows: no question line, hint or time-up;
// - no answer of a KAOS question is found twice: from its asking to its
//   time-up, its last find, a match's win or another question, a program
//   ending and the next start going on with it included, each answer a find
//   names is paid once.
// A question asked again in full while it is open (the bot back in its
// channel) is no new question: its hints count afresh from there, as the
// players heard them.
#include "DataFiles.h"
#include "Points.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace chaos {

class HeardGame
{
public:
    // `realName` gives the player a name at the start of a bot's line shows
    // (the code page's letters, behind the guard); empty when none.
    // `answers` gives a question's answers, each with its spellings, the
    // one a line shows first; a player may have said any of them.
    using Answers = std::function<QList<QStringList>(const QString &question)>;
    HeardGame(const DataFiles &files, std::function<QString(const QString &)> realName, Answers answers = {});

    enum class Kind { Question, Hint, TimeUp, Credit, Find, Start, End, Won, Other };
    // What a line of the bot's is, by the template it was filled from.
    struct Read
    {
        Kind kind = Kind::Other;
        QString key;  // the template's
        QRegularExpressionMatch match;
    };
    Read read(const QString &text) const;

    // A line of the bot's the server broadcast in the channel.
    void botLine(qint64 ms, const QString &text);
    // A player's line the server broadcast in the channel while the bot was
    // there to hear it.
    void playerLine(qint64 ms, const QString &name, const QString &text);
    // A line of the bot's the program named, as it ended, as never heard by
    // the channel. A credit in it was paid and stored all the same: it moves
    // the score the next find is measured against, and an answer it found
    // is found, though no hint rule holds it.
    void unheardLine(qint64 ms, const QString &text);
    // The score the next find of `player` is measured against, when the
    // channel has learnt that a program ending on a full disk lost some.
    void setScore(const QString &player, int score);
    // The game the next start goes on with is not the one that ended (the
    // disk would not take it): what the open question had found is no
    // longer the game's.
    void forgetFinds();

    // What broke either rule since the last call, each with its lines and
    // their times.
    QStringList takeViolations() { return std::exchange(m_violations, {}); }
    // Credits and finds held to the hints heard, and those of them that
    // came after one.
    int paymentsChecked() const { return m_checked; }
    int paymentsAfterHints() const { return m_afterHints; }
    // Finds heard in a KAOS question a new start went on with, after finds
    // of it heard before; players' lines that were an answer found already,
    // and those of them that a find before such a start had found.
    int findsAfterResume() const { return m_findsAfterResume; }
    int foundSaidAgain() const { return m_foundSaidAgain; }
    int keptFindSaidAgain() const { return m_keptFindSaidAgain; }

private:
    struct Line
    {
        qint64 ms = 0;
        QString text;
    };
    struct PlayerLine
    {
        Line line;
        QString player;  // folded
        int hintsBefore = 0;
    };
    struct Pattern
    {
        Kind kind;
        QString key;
        QRegularExpression re;
    };

    void asked(const Line &line, const QString &question);
    // `findsGo`: the question is over for good, a program's end aside.
    void ended(const Line &line, bool findsGo);
    // `heard`: by the channel; a find it never heard counts no question
    // going on after a new start.
    void found(const Line &line, const QString &answer, bool heard = true);
    void afterEnd(const Line &line, const char *what);
    // The points a credit said it paid, against the hints heard before the
    // answering line.
    void checkPaid(const Line &line, const QString &shown, const QString &answer, int paid);

    std::function<QString(const QString &)> m_realName;
    Answers m_answers;
    Points m_points;
    QList<Pattern> m_patterns;

    bool m_open = false;
    QString m_question;   // the question open, or the last one asked
    Line m_asked;         // its latest asking, in full
    QList<Line> m_hints;  // heard since then
    QList<PlayerLine> m_players;
    bool m_endHeard = false;  // of m_question, until another is asked
    Line m_end;
    bool m_newGame = false;   // a Start line since the end: any question is new
    QHash<QString, int> m_score;  // folded name: the score the channel heard last
    // The finds heard of the KAOS question `m_findsOf` since it was asked
    // anew, across a program's end.
    QString m_findsOf;
    QList<Line> m_finds;
    QStringList m_found;     // the answers they named
    bool m_resumed = false;  // a new start went on with it, finds and all
    qsizetype m_foundBeforeStart = 0;  // of m_found, those heard before the last such start
    int m_findsAfterResume = 0;
    int m_foundSaidAgain = 0;
    int m_keptFindSaidAgain = 0;
    QStringList m_violations;
    int m_checked = 0;
    int m_afterHints = 0;
};

} // namespace chaos
