#pragma once
// How the windows hand a document or a web address to the desktop. Tests
// put a recorder in its place.
#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl &)>;

// QDesktopServices::openUrl. On a freedesktop system a local file whose
// type no program is set for counts as refused, without asking the desktop:
// xdg-open would start, find no program and show nothing, yet be taken for
// a success.
UrlOpener DesktopUrlOpener();

// Whether the freedesktop database names a program for files of `mimeType`
// (asked of xdg-mime); true where that cannot be asked, so the desktop
// itself decides.
bool DesktopHasProgramFor(const QString &mimeType);
