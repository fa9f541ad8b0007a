#pragma once
// The trivia standings as one web page: a self-contained HTML5 file with
// no script and no outside resource, which any web server can hand out as
// it is. Every name and text on it is escaped, wherever it comes from.
#include "Standings.h"

#include <QDateTime>
#include <QString>

class DataFiles;

// Places on the all-time list and chart, and on each period's (the day's,
// week's, month's and year's).
constexpr int kPagePlaces = 50;
constexpr int kPeriodPlaces = 10;

// `text` as HTML text or attribute value: markup characters as references,
// and characters HTML does not allow in a document (control characters,
// noncharacters, lone surrogates) as U+FFFD.
QString HtmlEscaped(const QString &text);

// The whole page. `channel` names the bot's channel in the heading (none
// when empty); `generated` is the moment shown as the page's date, and its
// day names the periods.
QString LeaderboardHtml(const Leaderboard &board, const QString &channel, const QDateTime &generated);

// Reads the standings of `files` and replaces `folder`/index.html with the
// page, atomically; the folder is made when missing. False, with the reason
// in `error`, when it cannot be written.
bool ExportLeaderboard(const DataFiles &files, const QString &folder, const QDateTime &now, QString *error);
