#pragma once
// Reads the server's frames from the socket in slices: a burst (a busy
// channel, a long user list) leaves the window time to paint and take input
// between two slices, and no more is taken from the socket than the
// splitter may hold; the rest waits there, and then at the server.
#include "BnetCodec.h"

#include <QTimer>
#include <functional>

class QIODevice;

class FrameReader
{
public:
    // Longest stretch of frame handling before the window gets a turn.
    static constexpr qint64 kSliceMs = 20;

    // `handle` returns false when the frame ended the connection; `broken`
    // hears of a stream that cannot be split.
    FrameReader(QObject *owner, std::function<bool(const bnet::Frame &)> handle,
                std::function<void(const QString &error)> broken);

    // Reads from `device` from now on (none: only what is fed); what was
    // buffered is dropped.
    void reset(QIODevice *device);
    // The device has bytes: a slice of them, unless a slice is pending.
    void readyRead();
    // Bytes from elsewhere, handled as from the device.
    void feed(const QByteArray &bytes);
    // Everything buffered and in the device, now. False when a frame ended
    // the connection.
    bool drain();
    // Inside a frame's handling.
    bool busy() const { return m_busy; }

private:
    void read();
    // Handles frames for up to budgetMs (all of them when negative); false
    // when a frame ended the connection.
    bool handle(qint64 budgetMs);

    std::function<bool(const bnet::Frame &)> m_handle;
    std::function<void(const QString &)> m_broken;
    QIODevice *m_device = nullptr;
    bnet::FrameSplitter m_splitter;
    // Frames left over when a slice ran out of time.
    QTimer m_more;
    bool m_busy = false;
};
