#pragma once
// Commands on standard input, a line at a time, for the small tools that a
// test or a person drives by typing. The end of input only stops reading.
#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <unistd.h>

inline std::unique_ptr<QSocketNotifier> ReadStdinLines(std::function<void(const QString &line)> onLine)
{
    auto notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QSocketNotifier *n = notifier.get();
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(n, &QSocketNotifier::activated, n, [n, pending, onLine = std::move(onLine)] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            n->setEnabled(false);
            return;
        }
        pending->append(buffer, int(got));
        qsizetype nl;
        while ((nl = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(nl)).trimmed();
            pending->remove(0, nl + 1);
            onLine(line);
        }
    });
    return notifier;
}
