/*
 * Carries the main window's position and size between runs through an INI section, and fits a
 * remembered rectangle to the screens there are now. Reading and writing share the same key names
 * and the yes/no form of the maximized flag, so a change to one needs the other. Reading checks
 * only that the numbers make sense; whether the place is still visible is left to the fitting
 * step.
 */
#include "WindowPlacement.h"

#include "modINI.h"

#include <algorithm>

namespace {
const QString kWindow = QStringLiteral("Window");

// Text that is no whole number, empty text included, gives nothing rather than 0, which would pass
// for a real coordinate.
std::optional<int> number(const QString &key, const QString &configFile)
{
    bool ok = false;
    const int value = ReadINI(kWindow, key, QString(), configFile).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    // Widened before multiplying, so a large area cannot overflow int.
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}
} // namespace

std::optional<WindowPlacement> ReadWindowPlacement(const QString &configFile)
{
    const auto x = number(QStringLiteral("X"), configFile);
    const auto y = number(QStringLiteral("Y"), configFile);
    const auto width = number(QStringLiteral("Width"), configFile);
    const auto height = number(QStringLiteral("Height"), configFile);
    // Negative X and Y are accepted: a screen left of or above the primary one has such
    // coordinates.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    WindowPlacement placement;
    placement.geometry = QRect(*x, *y, *width, *height);
    placement.maximized =
        ReadINI(kWindow, QStringLiteral("Maximized"), QString(), configFile).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    return placement;
}

void WriteWindowPlacement(const WindowPlacement &placement, const QString &configFile)
{
    const QRect &g = placement.geometry;
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("X"), QString::number(g.x())},
        {QStringLiteral("Y"), QString::number(g.y())},
        {QStringLiteral("Width"), QString::number(g.width())},
        {QStringLiteral("Height"), QString::number(g.height())},
        {QStringLiteral("Maximized"), placement.maximized ? QStringLiteral("yes") : QStringLiteral("no")}};
    for (const auto &key : keys)
        WriteINI(kWindow, key.first, key.second, configFile);
}

QRect FitOnScreens(const QRect &wanted, const QList<QRect> &screens, const QSize &minimum)
{
    if (screens.isEmpty())
        return wanted;
    const QRect *best = &screens.first();
    for (const QRect &screen : screens)
        if (overlap(wanted, screen) > overlap(wanted, *best))
            best = &screen;
    const QRect &area = *best;
    // The lower bound is capped at the area, since std::clamp needs low <= high: a minimum of 600
    // on an area 500 wide gives 500.
    const int width = std::clamp(wanted.width(), qMin(minimum.width(), area.width()), area.width());
    const int height = std::clamp(wanted.height(), qMin(minimum.height(), area.height()), area.height());
    // Uses the width already fitted, so the upper bound never falls below the left edge: x 1500,
    // width 800 on an area from 0 to 1920 wide becomes 1120.
    const int x = std::clamp(wanted.x(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(wanted.y(), area.top(), area.top() + area.height() - height);
    return QRect(x, y, width, height);
}
