#pragma once
// The frames of a WebSocket (RFC 6455) as bytes, without a socket: the
// header a peer sent, read and checked as far as it goes, and the frames
// a client writes.
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace wsframe {

enum class Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

inline bool isControl(Opcode opcode) { return quint8(opcode) & 0x8; }

struct Header
{
    bool fin = true;
    Opcode opcode = Opcode::Text;
    bool masked = false;
    quint32 mask = 0;
    quint64 length = 0;  // of the payload
    int size = 0;        // bytes of the header itself, mask included
};

enum class Status { Incomplete, Ok, Bad };

struct HeaderRead
{
    Status status = Status::Incomplete;
    Header header;
    // What was wrong, when Bad.
    const char *error = nullptr;
};

// The header at the start of `bytes`. Bad for what no peer may send:
// reserved bits (no extension is ever agreed), unknown opcodes, control
// frames that are fragmented or longer than 125 bytes, 64-bit lengths with
// the top bit set. Whether the frame should have been masked is the
// reader's to judge.
HeaderRead readHeader(QByteArrayView bytes);

// XORs `size` bytes with the mask, the first of them at `offset` bytes
// into the payload.
void applyMask(char *data, qsizetype size, quint32 mask, quint64 offset = 0);

// One frame, masked with `mask` when one is given, as a client's must be.
QByteArray encode(Opcode opcode, QByteArrayView payload, std::optional<quint32> mask, bool fin = true);

// The Sec-WebSocket-Accept a server owes for `key`.
QByteArray acceptFor(QByteArrayView key);

} // namespace wsframe
