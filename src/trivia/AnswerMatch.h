#pragma once
// How a chat line is held against the answer of the open question.
//
// An exact set (the default) takes the answer in any letter case and
// nothing else. A lenient set (Match=lenient) forgives what players type
// differently without meaning something else: accents, letter case,
// punctuation, a leading article, numbers written as words, and a typo or
// two in a long answer; it also accepts alternatives separated by "|". A
// line that holds the answer among other words never counts, nor does a
// near miss of an answer with digits in it.
#include <QString>
#include <QStringList>

enum class MatchMode { Exact, Lenient };

// The text as a lenient set compares it: Unicode NFKD, combining marks
// dropped, case-folded (é → e, ß → ss), "&" as "and", every character that
// is no letter or digit a blank, blanks collapsed and trimmed, a leading
// "the", "a" or "an" dropped, the number words zero to twenty as digits.
QString NormaliseAnswer(const QString &text);

// The answers a stored answer accepts: itself in an exact set; in a lenient
// set each of its alternatives separated by "|", without the blanks around
// it, empty ones left out.
QStringList AcceptedAnswers(const QString &stored, MatchMode mode);

// What the players see of a stored answer (hints, time-up, announcements):
// the first accepted answer in a lenient set, the whole in an exact one.
QString ShownAnswer(const QString &stored, MatchMode mode);

// Edits a lenient set forgives for an accepted answer in normalised form:
// none with a digit in it or below 5 letters, one from 5 letters, two
// from 10.
int TyposForgiven(const QString &normalised);

// True when `a` becomes `b` with at most `limit` edits, each an insertion,
// a deletion, a substitution, or a swap of two neighbouring characters.
bool WithinEdits(const QString &a, const QString &b, int limit);

// Whether a character of an answer is one a lenient set's hints hide (a
// letter or a digit); every other character shows from the first hint.
bool IsHintedCharacter(QChar c);

// Tests chat lines against the open question's answer. The accepted answers
// of the last stored answer are kept in normalised form, since one question
// meets many lines.
class AnswerMatcher
{
public:
    bool matches(const QString &stored, MatchMode mode, const QString &line);

private:
    struct Accepted
    {
        QString normalised;
        QString lower;  // for an answer with nothing left once normalised
        int typos = 0;
    };

    QString m_stored;
    bool m_prepared = false;
    QList<Accepted> m_accepted;  // lenient
};
