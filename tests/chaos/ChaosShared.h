#pragma once
// What the parts of the chaos world share: the bot's account and channel,
// how a name is compared, and the full disk it may meet.
#include <QString>

namespace chaos {

// The chat the run's server and bot speak.
enum class Chat { Binary, Api };

inline const QString kAccount = QStringLiteral("TriviaBot");
inline const QString kHome = QStringLiteral("Trivia");
// The question set the run plays, made in the program folder.
inline const QString kSet = QStringLiteral("chaos");

inline QString folded(const QString &name)
{
    return name.toCaseFolded();
}

// What the channel's clients show of a line of the bot's, or of a name at
// its start: the code page's letters (on the chat API every character as
// it is), behind the guard when they would make a command.
QString shownByBot(const QString &text, Chat chat);

// A file size limit makes every write fail as a full disk does (SIGXFSZ
// ignored, the write gets EFBIG); the files already there stay as they are.
void setFileSizeLimit(bool full);

} // namespace chaos
