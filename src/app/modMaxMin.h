#pragma once
// Keeps the main window from being dragged smaller than MinWidth x MinHeight,
// measured on the outer window, frame and caption included. The largest
// size is left unlimited.
#include <QtGlobal>

class QWidget;

namespace modMaxMin {

extern qint32 MinWidth;   // 300
extern qint32 MinHeight;  // 200

// Starts keeping the limit on `window` (one window at a time).
void HookWindow(QWidget *window);
// Stops keeping it and lifts the limit; does nothing when `window` is not hooked.
void UnhookWindow(QWidget *window);
bool IsHooked(const QWidget *window);

} // namespace modMaxMin
