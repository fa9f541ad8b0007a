#pragma once
// Waits for the next modal dialog (or pop-up menu) to open while the code
// under test blocks in it, hands it to `inspect`, then closes it so that
// the blocked call returns.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

class ModalProbe
{
public:
    enum Kind { Modal, Popup };

    explicit ModalProbe(std::function<void(QWidget *)> inspect, Kind kind = Modal)
        : m_inspect(std::move(inspect))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, kind] {
            QWidget *w = kind == Popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            if (!w)
                return;
            m_timer.stop();
            ++m_seen;
            if (m_inspect)
                m_inspect(w);
            w->close();
        });
        m_timer.start();
    }

    int seen() const { return m_seen; }

private:
    QTimer m_timer;
    std::function<void(QWidget *)> m_inspect;
    int m_seen = 0;
};
