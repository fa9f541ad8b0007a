#pragma once
// Connection component stand-in: a settable connection state and name, and
// a record of every line sent.
#include "CleanSlateBot.h"

#include <QStringList>

class RecordingBot : public CleanSlateBot
{
public:
    bool connected = false;
    QString name = QStringLiteral("brainwick");
    QStringList sent;

    bool Connected() const override { return connected; }
    QString Username() const override { return name; }
    void Send(const QString &text) override { sent << text; }
};
