#include "KeptGame.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kGame = QStringLiteral("Game");
const QString kSet = QStringLiteral("Set");
const QString kQuestion = QStringLiteral("Question");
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
    return game;
}

bool WriteKeptGame(const QString &path, const KeptGame &game)
{
    return modINI::writeFile({{kGame, {{kSet, game.set}, {kQuestion, QString::number(game.question)}}}}, path);
}

void ForgetKeptGame(const QString &path)
{
    QFile::remove(path);
}
