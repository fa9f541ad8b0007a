#pragma once
// A password kept in a file of its own, for a bot with no desktop and no
// secret store: what systemd's LoadCredential= hands a service, or a file
// only its owner can read.
#include <QString>
#include <optional>

// The first line of `path`, without its line end. Refused (std::nullopt,
// with one line in `error` that names the file but never its text) when the
// file is missing, unreadable, empty, or readable by its group or others.
// `origin`, when `path` is a copy of another file (a credential systemd
// copied), is the file the operator wrote: the error names it first.
std::optional<QString> ReadPasswordFile(const QString &path, QString *error, const QString &origin = QString());
