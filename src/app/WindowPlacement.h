#pragma once
// Where the main window was, kept in section "Window" of config.ini, and
// putting it back where the screens of this start can show it.
#include <QList>
#include <QRect>
#include <optional>

struct WindowPlacement
{
    QRect geometry;  // the window without its frame, in screen coordinates
    bool maximized = false;
};

// Nothing when config.ini holds no whole placement.
std::optional<WindowPlacement> ReadWindowPlacement(const QString &configFile);
void WriteWindowPlacement(const WindowPlacement &placement, const QString &configFile);

// `wanted` moved and, where it must be, shrunk so that it lies whole on one
// of `screens` (their available areas): the one it overlaps most, or the
// first when it overlaps none. Never smaller than `minimum`.
QRect FitOnScreens(const QRect &wanted, const QList<QRect> &screens, const QSize &minimum);
