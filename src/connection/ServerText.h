#pragma once
// Text from the server as the rest of the program may take it.
#include <QByteArray>
#include <QString>

// Longest reason text of the server's that reaches the log.
constexpr int kMaxServerReasonChars = 200;

// Servers pass on what each client sent, unmarked: UTF-8 from some,
// Windows-1252 from the Windows clients of the others.
QString serverText(const QByteArray &bytes);
// Text that ends up in the chat log on one line: a control or line-breaking
// character from another user would let them start a forged log line.
QString chatText(const QByteArray &bytes);
// A reason the server gave, as sent but fit for one line of the log: no
// control characters, at most kMaxServerReasonChars.
QString serverReason(const QByteArray &bytes);
