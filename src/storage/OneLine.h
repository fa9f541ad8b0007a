#pragma once
// Text from outside (a chat line, a name, a server's reason) made fit for
// one line of a log or a file: every control character and every line or
// paragraph separator becomes a blank. Otherwise a user could start a line
// of their own, forged, in the chat log or in reports.txt.
#include <QString>

QString OneLine(const QString &text);
