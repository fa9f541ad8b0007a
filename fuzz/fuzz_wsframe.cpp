// A hostile WebSocket peer's bytes, read as a run of frames the way the
// link reads them: every header read must be one a peer may send, read the
// same from any longer input and never from a shorter one, and a frame
// written again from it must read back as that header.
#include "WebSocketFrame.h"

#include <cstdint>
#include <cstdlib>

using namespace wsframe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype at = 0;
    while (at < bytes.size()) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at);
        const HeaderRead read = readHeader(rest);
        if (read.status == Status::Bad && !read.error)
            std::abort();
        if (read.status != Status::Ok)
            return 0;
        const Header &h = read.header;
        if (isControl(h.opcode) && (!h.fin || h.length > 125))
            std::abort();
        if (h.size > rest.size() || readHeader(rest.first(h.size - 1)).status == Status::Ok)
            std::abort();
        const quint64 available = quint64(rest.size() - h.size);
        if (available < h.length)
            return 0;
        QByteArray payload = rest.sliced(h.size, qsizetype(h.length)).toByteArray();
        if (h.masked)
            applyMask(payload.data(), payload.size(), h.mask);
        const QByteArray again = encode(h.opcode, payload, h.masked ? std::optional(h.mask) : std::nullopt, h.fin);
        const HeaderRead back = readHeader(again);
        if (back.status != Status::Ok || back.header.opcode != h.opcode || back.header.fin != h.fin
            || back.header.masked != h.masked || back.header.mask != h.mask || back.header.length != h.length)
            std::abort();
        QByteArray unmasked = again.sliced(back.header.size);
        applyMask(unmasked.data(), unmasked.size(), back.header.mask);
        if (h.masked ? unmasked != payload : again.sliced(back.header.size) != payload)
            std::abort();
        at += h.size + qsizetype(h.length);
    }
    return 0;
}
