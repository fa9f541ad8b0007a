#include "QuestionKind.h"
#include "KaosQuestion.h"
#include "OneLine.h"
#include "PlainQuestion.h"
#include "ScrambleQuestion.h"

#include <QHash>
#include <cmath>

namespace {

enum class Shape { Plain, Kaos, Scramble };

struct Judged
{
    Shape shape = Shape::Plain;
    QString unplayable;  // why not, "" when it can be played
};

// The one place that reads a question's Kind: a Kind the game does not know
// may come with an answer written for it, which no other kind would ask or
// tell as meant, so such a question is left out rather than guessed at.
Judged judge(const QString &kind, const QString &answer, MatchMode mode, const ChatEncoding &encoding)
{
    const QString name = kind.trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("plain"))
        return {};
    if (name == QLatin1String("kaos")) {
        // One answer is a plain question's, "|" and all.
        if (!answer.contains(u';'))
            return {};
        return {Shape::Kaos, KaosQuestion::Unplayable(answer)};
    }
    if (name == QLatin1String("scramble"))
        return {Shape::Scramble, ScrambleQuestion::Unplayable(ShownAnswer(answer, mode), encoding)};
    return {Shape::Plain, QStringLiteral("its Kind ") + OneLine(kind) + QStringLiteral(" is none the game knows")};
}

MatchMode modeOf(const DataFiles &files, const QString &set)
{
    return files.lenientAnswers(set) ? MatchMode::Lenient : MatchMode::Exact;
}

} // namespace

KindLine QuestionKind::asking() const
{
    return {QStringLiteral("Question"), {{QStringLiteral("*question*"), question()}}};
}

KindLine QuestionKind::found() const
{
    return {QStringLiteral("UserAnswer"), {{QStringLiteral("*answer*"), shownAnswer()}}};
}

KindLine QuestionKind::timeUp() const
{
    return {QStringLiteral("TimeUp"), {{QStringLiteral("*answer*"), shownAnswer()}}};
}

std::unique_ptr<QuestionKind> MakeQuestion(const DataFiles &files, TriviaState &state, const QString &set, int number,
                                           const RandomSource &random, const ChatEncoding &encoding)
{
    const Judged judged =
        judge(files.questionKind(set, number), files.answer(set, number), modeOf(files, set), encoding);
    // The game never asks an unplayable one; a state set by hand to one
    // gets it as a plain question.
    if (judged.unplayable.isEmpty()) {
        if (judged.shape == Shape::Kaos)
            return std::make_unique<KaosQuestion>(files, state, set, number);
        if (judged.shape == Shape::Scramble)
            return std::make_unique<ScrambleQuestion>(files, state, set, number, random, encoding);
    }
    return std::make_unique<PlainQuestion>(files, state, set, number, random);
}

QString UnplayableReason(const DataFiles &files, const QString &set, int number, const ChatEncoding &encoding)
{
    return judge(files.questionKind(set, number), files.answer(set, number), modeOf(files, set), encoding).unplayable;
}

QStringList AskingLines(const DataFiles &files, const QString &set, std::optional<qint16> known)
{
    const MatchMode mode = modeOf(files, set);
    QHash<QString, QString> templates;
    auto lineOf = [&](const QuestionEntry &entry) -> std::optional<QString> {
        // Every scramble that differs on some wire differs in UTF-8: the
        // lines of every encoding are among these.
        const Judged judged = judge(entry.kind, entry.answer, mode, ChatEncoding::Utf8);
        if (!judged.unplayable.isEmpty())
            return std::nullopt;
        KindLine line;
        switch (judged.shape) {
        case Shape::Plain:
            line = {QStringLiteral("Question"), {{QStringLiteral("*question*"), entry.question}}};
            break;
        case Shape::Kaos:
            line = KaosQuestion::askingLine(entry.question, int(KaosQuestion::Answers(entry.answer).size()));
            break;
        case Shape::Scramble:
            line = ScrambleQuestion::askingLine(entry.stored ? entry.question : QString(),
                                                ScrambleQuestion::Letters(ShownAnswer(entry.answer, mode)));
            break;
        }
        auto text = templates.constFind(line.key);
        if (text == templates.cend())
            text = templates.insert(line.key, files.templateText(line.key));
        return FillTemplate(*text, line.replacements);
    };

    QStringList lines;
    if (known) {
        const QuestionEntry entry{files.question(set, *known), !files.storedQuestion(set, *known).isEmpty(),
                                  files.answer(set, *known), files.questionKind(set, *known)};
        if (const std::optional<QString> line = lineOf(entry))
            return {*line};
        // Skipped when it comes: any other may be asked instead.
    }
    const QList<QuestionEntry> entries = files.questionEntries(set);
    lines.reserve(entries.size());
    for (const QuestionEntry &entry : entries)
        if (const std::optional<QString> line = lineOf(entry))
            lines << *line;
    lines.removeDuplicates();
    return lines;
}

qint64 RoundHalfEven(double value)
{
    const double down = std::floor(value);
    const double rest = value - down;
    qint64 result = static_cast<qint64>(down);
    if (rest > 0.5 || (rest == 0.5 && (result % 2) != 0))
        ++result;
    return result;
}

int HintLevelFor(qsizetype length)
{
    if (length >= 16)
        return 3;
    if (length >= 11)
        return 2;
    if (length >= 6)
        return 1;
    if (length >= 4)
        return 0;
    return -1;
}
