#pragma once
// How a chat line is held against the answer of the open question.
//
// An answer counts as it is stored and as the channel showed it: in
// Windows-1252 the bot writes "Łódź" as "Lódz", and players type what they
// saw. An exact set (the default) takes either in any letter case and
// nothing else. A lenient set (Match=lenient) forgives what players type
// differently without meaning something else: accents, letters written in
// Latin (ł as l, æ as ae, Cyrillic and Greek as the bot writes them), letter
// case, punctuation, apostrophes, a leading article, numbers written as
// words or with grouped digits, blanks inside the answer, and a typo in a
// long word; it also accepts alternatives separated by "|". A line that
// holds the answer among other words never counts, a typo never turns
// one number, Roman numeral, short word or compass point into another, and
// a word's first letter is never taken for a typo.
#include "ChatEncoding.h"

#include <QString>
#include <QStringList>

enum class MatchMode { Exact, Lenient };

// The text as a lenient set compares it: apostrophes dropped ("Don't" is
// "dont"); each word of Latin, Greek and Cyrillic letters that holds a
// letter no accent makes (ł, ø, æ, any Greek or Cyrillic one) in Latin
// letters as ChatEncoding::toLatin writes them ("Wałęsa" is "walesa",
// "Москва" is "moskva", "Søren" is "soren"), without the double quote it
// writes for a hard sign; Unicode NFKD; combining marks dropped from Latin,
// Greek and Cyrillic letters and kept (recomposed) on every other script;
// case-folded (é → e, ß → ss); "&" as "and"; every other character that is
// no letter or digit a blank, blanks collapsed and trimmed, but a minus
// sign kept before a number that it starts ("-40" is no "40"); digits
// grouped in threes by a comma or a blank joined ("10 000" is "10000"); a
// leading "the", "a" or "an" dropped; a run of number words that forms one
// number up to 999,999 as its digits ("one hundred and five" is "105").
QString NormaliseAnswer(const QString &text);

// The answers a stored answer accepts: itself in an exact set; in a lenient
// set each of its alternatives separated by "|", without the blanks around
// it, empty ones left out.
QStringList AcceptedAnswers(const QString &stored, MatchMode mode);

// What the players see of a stored answer (hints, time-up, announcements):
// the first accepted answer in a lenient set, the whole in an exact one.
QString ShownAnswer(const QString &stored, MatchMode mode);

// Edits a lenient set forgives in one word of an accepted answer in
// normalised form: none in a word with a digit, a Roman numeral (I to
// MMMCMXCIX), a number word or a word below 7 letters; one from 7 letters,
// two from 12.
int TyposForgiven(const QString &word);

// True when `a` becomes `b` with at most `limit` edits, each an insertion,
// a deletion, a substitution, or a swap of two neighbouring characters.
bool WithinEdits(const QString &a, const QString &b, int limit);

// Whether a character of an answer is one a lenient set's hints hide (a
// letter or a digit); every other character shows from the first hint.
bool IsHintedCharacter(QChar c);

// Tests chat lines against the open question's answer. The accepted answers
// of the last stored answer, as stored and as shown, are kept (in a lenient
// set in normalised form), since one question meets many lines.
//
// In a lenient set a line counts when, both normalised, it has the words of
// an accepted answer, each the same or within that word's typos; or when
// the two are the same once their blanks are removed ("acdc" for AC/DC,
// "x men" for Xmen). A blank between two numbers is never removed: "3 2" is
// not 32. An accepted answer that normalises to nothing must be typed as
// written or as shown.
class AnswerMatcher
{
public:
    // A chat line taken apart as the test needs it, once for all the
    // answers a question holds.
    struct Line
    {
        QString lower;         // exact
        QStringList said;      // lenient: normalised, in words
        QString saidJoined;    // lenient: without its blanks
        QString trimmedLower;  // lenient, for an answer of punctuation only
    };
    static Line takeApart(const QString &line, MatchMode mode);

    // `channel` is the encoding the bot's lines go out in, which decides
    // how the players were shown the answer.
    bool matches(const QString &stored, MatchMode mode, const QString &line, const ChatEncoding &channel);
    // `line` taken apart in the same mode.
    bool matches(const QString &stored, MatchMode mode, const Line &line, const ChatEncoding &channel);

private:
    void prepare(const QString &stored, MatchMode mode, const ChatEncoding &channel);

    struct Accepted
    {
        QStringList words;
        QList<int> typos;  // per word
        QString joined;    // without its blanks
        QString lower;     // for an answer with nothing left once normalised
    };

    QString m_stored;
    MatchMode m_mode = MatchMode::Exact;
    ChatEncoding m_channel;
    bool m_prepared = false;
    QStringList m_exact;         // in lower case
    QList<Accepted> m_accepted;  // lenient
};
