#include "modMaxMin.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace modMaxMin {

qint32 MinWidth = 300;
qint32 MinHeight = 200;

namespace {

// Qt sets limits on the window's client size; the frame is only known once
// the window system has decorated the window, and can change with the
// window's state or screen, so the client minimum is worked out again
// whenever the window is shown, moved or resized.
class MinSizeKeeper : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
        case QEvent::ScreenChangeInternal:
            apply(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }

    static void apply(QWidget *window)
    {
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        const QSize minimum(qMax(0, MinWidth - frame.width()), qMax(0, MinHeight - frame.height()));
        if (window->minimumSize() != minimum)
            window->setMinimumSize(minimum);
    }
};

MinSizeKeeper *keeper()
{
    static MinSizeKeeper instance;
    return &instance;
}

QPointer<QWidget> hooked;

} // namespace

void HookWindow(QWidget *window)
{
    if (!window)
        return;
    if (hooked)
        UnhookWindow(hooked);
    hooked = window;
    window->installEventFilter(keeper());
    MinSizeKeeper::apply(window);
}

void UnhookWindow(QWidget *window)
{
    if (!window || hooked != window)
        return;
    window->removeEventFilter(keeper());
    window->setMinimumSize(0, 0);
    hooked = nullptr;
}

bool IsHooked(const QWidget *window)
{
    return window && hooked == window;
}

} // namespace modMaxMin
