/*
 * Saves a running game to an INI file and brings it back at the next start. KeptGame::of() takes
 * the snapshot, WriteKeptGame() stores it, and TakeUpKeptGame() reads it through ReadKeptGame()
 * and decides whether it can go on. Damage has two grades: a bad set, question number or match
 * rejects the whole game, while a bad open question only leaves `open` unset with the reason in
 * `openDamage`. KeptFinds() afterwards reconciles the restored finds with the answers the question
 * has now.
 */
#include "KeptGame.h"

#include "DataFiles.h"
#include "Match.h"
#include "OneLine.h"
#include "modINI.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
const QString kGame = QStringLiteral("Game");
const QString kSet = QStringLiteral("Set");
const QString kQuestion = QStringLiteral("Question");
const QString kMatchTo = QStringLiteral("MatchTo");
const QString kMatch = QStringLiteral("Match");
// The same word as kQuestion but in another role: this one names a section, kQuestion a key inside
// [Game].
const QString kOpen = QStringLiteral("Question");
const QString kPhase = QStringLiteral("Phase");
const QString kHints = QStringLiteral("Hints");
const QString kFinds = QStringLiteral("Finds");
constexpr int kMostHints = 3;
constexpr int kLastPhase = 4;
constexpr int kMostFinds = 20;  // a KAOS question's answers at most

// The open question's part of the file: nothing, with `damage` set, when it
// is missing (an older version wrote the file) or not whole.
std::optional<OpenQuestion> readOpen(const QString &path, qint16 number, QString *damage)
{
    auto damaged = [damage](const QString &why) -> std::optional<OpenQuestion> {
        *damage = why;
        return std::nullopt;
    };
    const std::optional<qint16> phase = ParseInt16(ReadINI(kOpen, kPhase, kAbsent, path));
    const std::optional<qint16> hints = ParseInt16(ReadINI(kOpen, kHints, kAbsent, path));
    const std::optional<qint16> finds = ParseInt16(ReadINI(kOpen, kFinds, kAbsent, path));
    // With all three keys gone the file kept just the number, which gets its own message; if even
    // one is there, the others must be too and in range.
    if (!phase && !hints && !finds)
        return damaged(QStringLiteral("it keeps nothing of its open question but its number"));
    if (!phase || *phase < 0 || *phase > kLastPhase || !hints || *hints < 0 || *hints > kMostHints || !finds
        || *finds < 0 || *finds > kMostFinds)
        return damaged(QStringLiteral("its open question's phase, hints or finds are out of range"));
    OpenQuestion open;
    open.QuestionNumber = number;
    open.QuestionPhase = *phase;
    open.HintsHeard = *hints;
    // Finds are numbered from 1 up to the count, so Finds=2 needs both keys 1 and 2. A gap rejects
    // the whole part, since a find lost unnoticed could be paid again.
    for (int i = 1; i <= *finds; ++i) {
        const QString find = ReadINI(kFinds, QString::number(i), kAbsent, path);
        if (find == kAbsent || find.trimmed().isEmpty())
            return damaged(QStringLiteral("it names %1 finds of its open question and lists fewer").arg(*finds));
        open.Finds << find;
    }
    return open;
}
} // namespace

bool KeptGame::operator==(const KeptGame &other) const
{
    // Compares the fields of an open question that the file stores, so a difference in anything
    // else it holds does not make two games unequal. Finds and match points must also agree in
    // order. `openDamage` is left out of the comparison.
    auto same = [](const std::optional<OpenQuestion> &a, const std::optional<OpenQuestion> &b) {
        if (!a || !b)
            return !a && !b;
        return a->QuestionNumber == b->QuestionNumber && a->QuestionPhase == b->QuestionPhase
            && a->HintsHeard == b->HintsHeard && a->Finds == b->Finds;
    };
    return set == other.set && question == other.question && matchTo == other.matchTo
        && matchPoints == other.matchPoints && same(open, other.open);
}

std::optional<KeptGame> ReadKeptGame(const QString &path, QString *error)
{
    // A missing file leaves `error` untouched, which is how TakeUpKeptGame() tells "nothing kept"
    // from "damaged".
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    auto damaged = [error](const QString &why) -> std::optional<KeptGame> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    KeptGame game;
    game.set = ReadINI(kGame, kSet, kAbsent, path);
    if (game.set == kAbsent || game.set.isEmpty())
        return damaged(QStringLiteral("it names no question set"));
    const std::optional<qint16> question = ParseInt16(ReadINI(kGame, kQuestion, QString(), path));
    if (!question || *question < 0)
        return damaged(QStringLiteral("its question is no number"));
    game.question = *question;
    const QString matchTo = ReadINI(kGame, kMatchTo, QStringLiteral("0"), path);
    const std::optional<qint16> target = ParseInt16(matchTo);
    if (!target || *target < 0)
        return damaged(QStringLiteral("its match is no number"));
    game.matchTo = *target;
    bool wellFormed = true;
    // The callback cannot return from the function, so it records a bad entry in a flag that is
    // checked after the loop.
    modINI::forEachKey(kMatch, path, [&](const QString &name, const QString &value) {
        const std::optional<qint16> points = ParseInt16(value);
        // Points must lie below the target, since a player who reached it would have ended the
        // match: with MatchTo=20, 1 to 19 pass. Without a match the bound is 1, so no value
        // passes.
        if (!points || *points <= 0 || *points >= qMax<int>(game.matchTo, 1))
            wellFormed = false;
        else
            game.matchPoints.append({name, *points});
    });
    if (!wellFormed || (game.matchTo == 0 && !game.matchPoints.isEmpty()))
        return damaged(QStringLiteral("its match points are not those of a match that runs"));
    // The result is not tested here: an unreadable open question still leaves a game to resume,
    // with its question asked afresh.
    if (game.question != 0)
        game.open = readOpen(path, game.question, &game.openDamage);
    return game;
}

bool WriteKeptGame(const QString &path, const KeptGame &game)
{
    QList<modINI::Section> sections{{kGame, {{kSet, game.set}, {kQuestion, QString::number(game.question)}}}};
    if (game.open && game.question != 0) {
        // A find the file cannot hold whole would come back as another.
        QStringList finds;
        for (const QString &find : game.open->Finds)
            if (find.size() <= modINI::kMaxValueLength && !find.contains(u'\n') && !find.contains(u'\r'))
                finds << find;
        // The count comes from the filtered list, not from the game's own, because readOpen()
        // rejects the part when fewer finds are listed than counted.
        sections.append({kOpen,
                         {{kPhase, QString::number(game.open->QuestionPhase)},
                          {kHints, QString::number(game.open->HintsHeard)},
                          {kFinds, QString::number(finds.size())}}});
        modINI::Section listed{kFinds, {}};
        for (qsizetype i = 0; i < finds.size(); ++i)
            listed.entries.append({QString::number(i + 1), finds[i]});
        if (!finds.isEmpty())
            sections.append(listed);
    }
    if (game.matchTo > 0) {
        // [Game] was put in first, so first() still reaches it after the question's sections were
        // appended.
        sections.first().entries.append({kMatchTo, QString::number(game.matchTo)});
        modINI::Section points{kMatch, {}};
        for (const auto &[name, value] : game.matchPoints)
            if (modINI::isStorableKey(name))
                points.entries.append({name, QString::number(value)});
        sections.append(points);
    }
    return modINI::writeFile(sections, path);
}

void ForgetKeptGame(const QString &path)
{
    QFile::remove(path);
}

KeptGame KeptGame::of(const QString &set, const OpenQuestion &open, const Match *match)
{
    KeptGame kept;
    kept.set = set;
    kept.question = open.QuestionNumber;
    if (open.QuestionNumber != 0)
        kept.open = open;
    if (match) {
        kept.matchTo = match->target();
        // The file has no place for `reached`, so the order of the entries has to carry it. The
        // copy is sorted by it because the match lists its players in the order they first scored:
        // if Alice scored first but Bob got to his present points earlier, Bob is written first.
        QList<Match::Player> players = match->players();
        std::sort(players.begin(), players.end(),
                  [](const Match::Player &a, const Match::Player &b) { return a.reached < b.reached; });
        for (const Match::Player &p : std::as_const(players))
            kept.matchPoints.append({p.name, p.points});
    }
    return kept;
}

std::optional<KeptGame> TakeUpKeptGame(const DataFiles &files, QStringList *notes)
{
    // With resuming switched off the file is neither read nor removed, so a game kept earlier
    // stays there.
    if (!files.resumeGames())
        return std::nullopt;
    const QString path = files.resumeFile();
    QString damage;
    const std::optional<KeptGame> kept = ReadKeptGame(path, &damage);
    if (!kept) {
        // Forgetting a damaged file keeps the same complaint from returning at each start. When no
        // file was there, `damage` is still empty and the log gets no line.
        if (!damage.isEmpty()) {
            *notes << QStringLiteral("No game resumes: resume.ini is damaged (") + damage + QStringLiteral(").");
            ForgetKeptGame(path);
        }
        return std::nullopt;
    }
    if (!files.hasQuestions(kept->set)) {
        *notes << QStringLiteral("No game resumes: its question set ") + OneLine(kept->set)
                      + QStringLiteral(" is gone or holds no questions.");
        ForgetKeptGame(path);
        return std::nullopt;
    }
    *notes << QStringLiteral("The game of ") + OneLine(kept->set) + QStringLiteral(" resumes where it was.");
    if (!kept->openDamage.isEmpty())
        *notes << QStringLiteral("Question %1 is asked afresh: resume.ini does not keep it whole (%2).")
                      .arg(kept->question)
                      .arg(kept->openDamage);
    return kept;
}

QStringList KeptFinds(const QStringList &finds, const QStringList &answers, QString *why)
{
    // Each match uses up one answer, so a find listed twice counts twice only if the question has
    // that answer twice: finds A, A against answers A, B keep one A.
    QStringList left = answers;
    QStringList kept;
    for (const QString &find : finds)
        if (left.removeOne(find))
            kept << find;
    if (answers.isEmpty() || kept.size() >= answers.size()) {
        // A question of one answer has no finds to keep, and one with every
        // answer found would not have been open.
        *why = QStringLiteral("is asked afresh: resume.ini names finds it does not have.");
        return {};
    }
    // Finds A, B, X against answers A, B, C keep A and B, and the note reports 3 - 2 = 1 dropped.
    if (kept.size() < finds.size())
        *why = QStringLiteral("has changed since the game was kept: %1 of its finds no longer match its answers and "
                              "count no more.")
                   .arg(finds.size() - kept.size());
    return kept;
}
