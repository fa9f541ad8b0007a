#pragma once
// How the windows hand a document or a web address to the desktop. Tests
// put a recorder in its place.
#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl &)>;

// A document for the desktop to show; `done` hears whether it was shown:
// at once when it is refused outright, later when the desktop's handler
// ends in an error (it may not have shown anything). Tests put a recorder
// in its place.
using DocumentOpener = std::function<void(const QUrl &, std::function<void(bool opened)> done)>;

// As DesktopUrlOpener, and on a freedesktop system through xdg-open itself,
// whose exit code tells a handler that failed.
DocumentOpener DesktopDocumentOpener();

// QDesktopServices::openUrl. On a freedesktop system a local file whose
// type no program is set for counts as refused, without asking the desktop:
// xdg-open would start, find no program and show nothing, yet be taken for
// a success.
UrlOpener DesktopUrlOpener();

// Whether the freedesktop database names a program for files of `mimeType`
// (asked of xdg-mime); true where that cannot be asked, so the desktop
// itself decides.
bool DesktopHasProgramFor(const QString &mimeType);
