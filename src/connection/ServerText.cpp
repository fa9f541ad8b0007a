/*
 * Turns bytes from the server into text in steps that build on each other: decoded, then made one
 * line, then trimmed and cut.
 */
#include "ServerText.h"

#include "OneLine.h"
#include "modINI.h"

QString serverText(const QByteArray &bytes)
{
    // The same two encodings a profile file may hold.
    return modINI::decodeText(bytes);
}

QString chatText(const QByteArray &bytes)
{
    return OneLine(serverText(bytes));
}

QString serverReason(const QByteArray &bytes)
{
    QString text = chatText(bytes).trimmed();
    if (text.size() > kMaxServerReasonChars)
        text = text.left(kMaxServerReasonChars).trimmed() + QStringLiteral("...");
    return text;
}
