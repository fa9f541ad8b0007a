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
} // namespace

std::optional<KeptGame> ReadKeptGame(const QString &path, QString *error)
{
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
    modINI::forEachKey(kMatch, path, [&](const QString &name, const QString &value) {
        const std::optional<qint16> points = ParseInt16(value);
        if (!points || *points <= 0 || *points >= qMax<int>(game.matchTo, 1))
            wellFormed = false;
        else
            game.matchPoints.append({name, *points});
    });
    if (!wellFormed || (game.matchTo == 0 && !game.matchPoints.isEmpty()))
        return damaged(QStringLiteral("its match points are not those of a match that runs"));
    return game;
}

bool WriteKeptGame(const QString &path, const KeptGame &game)
{
    QList<modINI::Section> sections{{kGame, {{kSet, game.set}, {kQuestion, QString::number(game.question)}}}};
    if (game.matchTo > 0) {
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

KeptGame KeptGame::of(const QString &set, qint16 question, const Match *match)
{
    KeptGame kept;
    kept.set = set;
    kept.question = question;
    if (match) {
        kept.matchTo = match->target();
        QList<Match::Player> players = match->players();
        std::sort(players.begin(), players.end(),
                  [](const Match::Player &a, const Match::Player &b) { return a.reached < b.reached; });
        for (const Match::Player &p : std::as_const(players))
            kept.matchPoints.append({p.name, p.points});
    }
    return kept;
}

std::optional<KeptGame> TakeUpKeptGame(const DataFiles &files, QString *why)
{
    if (!files.resumeGames())
        return std::nullopt;
    const QString path = files.resumeFile();
    QString damage;
    const std::optional<KeptGame> kept = ReadKeptGame(path, &damage);
    if (!kept) {
        if (!damage.isEmpty()) {
            *why = QStringLiteral("No game resumes: resume.ini is damaged (") + damage + QStringLiteral(").");
            ForgetKeptGame(path);
        }
        return std::nullopt;
    }
    if (!files.hasQuestions(kept->set)) {
        *why = QStringLiteral("No game resumes: its question set ") + OneLine(kept->set)
             + QStringLiteral(" is gone or holds no questions.");
        ForgetKeptGame(path);
        return std::nullopt;
    }
    return kept;
}
