#pragma once
// What keeps a bot that has just logged on from being heard or used, found
// in its files: the game's templates left empty, no access list or an
// owner missing from it, no question set. Each finding is one line for the
// operator's log that names the fix; the window writes them at each logon,
// so a bot that is set up wrongly says why it is silent or deaf.
#include "DataFiles.h"

#include <QStringList>

// The templates of the game's own lines, in the order a game says them.
// Without them a game runs and the channel hears nothing of it.
inline const QStringList kGameTemplates = {
    QStringLiteral("Start"),  QStringLiteral("Question"),   QStringLiteral("Hint"),
    QStringLiteral("TimeUp"), QStringLiteral("UserAnswer"), QStringLiteral("Stop"),
};

// One line per finding, none when all is well. `samples` says where the
// operator finds the sample files: a folder, or how to have them written.
QStringList LogonChecks(const DataFiles &files, const QString &samples);
