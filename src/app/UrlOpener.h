#pragma once
// How the windows hand a document or a web address to the desktop. Tests
// put a recorder in its place.
#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl &)>;

// QDesktopServices::openUrl.
UrlOpener DesktopUrlOpener();
