/*
 * Bytes pass from the device or feed() into the splitter, and whole frames from there to the
 * callback, until none is left or the slice's time is up. A zero-interval timer then carries on
 * from the event loop.
 */
#include "FrameReader.h"

#include <QElapsedTimer>
#include <QIODevice>

using namespace bnet;

FrameReader::FrameReader(QObject *owner, std::function<bool(const Frame &)> handle,
                         std::function<void(const QString &)> broken)
    : m_handle(std::move(handle)), m_broken(std::move(broken)), m_more(owner)
{
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    QObject::connect(&m_more, &QTimer::timeout, owner, [this] {
        read();
        this->handle(kSliceMs);
    });
}

void FrameReader::reset(QIODevice *device)
{
    m_device = device;
    // A slice still pending for the previous device must not run on the new one.
    m_more.stop();
    m_splitter.reset();
}

void FrameReader::readyRead()
{
    // While a slice is pending, it reads on by itself.
    if (m_more.isActive())
        return;
    read();
    handle(kSliceMs);
}

void FrameReader::feed(const QByteArray &bytes)
{
    m_splitter.feed(bytes);
    handle(kSliceMs);
}

bool FrameReader::drain()
{
    m_more.stop();
    // The first pass runs even without a device, so frames already buffered are handled; further
    // passes are needed because one read takes only what the splitter has room for.
    do {
        read();
        if (!handle(-1))
            return false;
    } while (m_device && m_device->bytesAvailable() > 0 && !m_splitter.broken());
    return true;
}

void FrameReader::read()
{
    if (!m_device)
        return;
    const qint64 room = FrameSplitter::kMaxBuffered - m_splitter.buffered();
    if (room > 0 && m_device->bytesAvailable() > 0)
        m_splitter.feed(m_device->read(room));
}

bool FrameReader::handle(qint64 budgetMs)
{
    QElapsedTimer slice;
    slice.start();
    while (const std::optional<Frame> f = m_splitter.next()) {
        m_busy = true;
        const bool on = m_handle(*f);
        m_busy = false;
        if (!on)
            return false;
        // Checked after a frame, so every slice makes progress, though one slow frame can overrun
        // it; a budget of -1 never stops here.
        if (budgetMs >= 0 && slice.elapsed() >= budgetMs) {
            m_more.start();
            return true;
        }
    }
    if (m_splitter.broken()) {
        m_broken(m_splitter.error());
        return false;
    }
    // What the device still holds, now that there is room for it.
    if (budgetMs >= 0 && m_device && m_device->bytesAvailable() > 0)
        m_more.start();
    return true;
}
