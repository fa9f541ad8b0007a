#pragma once
// The one writer of the chat log.
#include <QString>
#include <QtGlobal>
#include <functional>

class ChatLogView;

// Appends "[time] " in white, `firstText` in `firstColour` and, when it has
// at least two characters, `secondText` in `secondColour` (colours
// 0x00BBGGRR). Callers end an entry with "\r\n" in the second piece. The
// caret ends at the end of the log with no selection. A null view is ignored.
void AddChat(ChatLogView *view, const QString &firstText, quint32 firstColour,
             const QString &secondText, quint32 secondColour);

// Also hands every entry to `echo` as one plain line, its time stamp first
// ("[12:00:00] BNET: Connecting..."), line breaks inside it turned into
// blanks: a bot without a window writes its log to standard output this
// way. An empty function stops it.
using ChatEcho = std::function<void(const QString &line)>;
void SetChatEcho(ChatEcho echo);

// Also hands every entry's text to `record`, as the echo has it but without
// the time stamp: the log on disk stamps it with its own clock. An empty
// function stops it.
using ChatRecord = std::function<void(const QString &text)>;
void SetChatRecord(ChatRecord record);

// An entry's pieces as the record has them: one line, no time stamp. What
// logs the entries of a run without a window writes them this way too.
QString ChatEntryText(const QString &firstText, const QString &secondText);
