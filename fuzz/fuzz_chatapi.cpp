// Frames from a hostile chat API peer, fed to the codec's reader: whatever
// it makes of them must be a message that writes and reads back as itself,
// or one line of error for the log.
#include "ChatApiCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame(reinterpret_cast<const char *>(data), qsizetype(size));
    const capi::Decoded decoded = capi::decode(frame);
    if (!decoded.message) {
        if (decoded.error.isEmpty() || decoded.error.contains(QLatin1Char('\n'))
            || decoded.error.contains(QLatin1Char('\r')))
            std::abort();
        return 0;
    }
    if (!decoded.error.isEmpty())
        std::abort();
    // What was read is what a peer would be sent again: written, it reads
    // back the same, byte for byte once written again.
    const QByteArray written = capi::encode(*decoded.message);
    const capi::Decoded again = capi::decode(written);
    if (!again.message || capi::encode(*again.message) != written)
        std::abort();
    return 0;
}
