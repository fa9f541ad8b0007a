#pragma once
// SIGTERM and SIGINT, turned into a Qt signal on the event loop. The handler
// itself only writes one byte into a pipe, so whatever the program is doing
// when the signal comes (a file write above all) runs to its end first.
// Elsewhere than on Unix this watches nothing.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; only one object may do so at a time.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts the default handlers back.
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};
