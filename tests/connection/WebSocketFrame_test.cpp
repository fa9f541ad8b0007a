#include "WebSocketFrame.h"

#include <gtest/gtest.h>

using namespace wsframe;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

struct EncodeCase
{
    const char *name;
    Opcode opcode;
    qsizetype payloadBytes;
    std::optional<quint32> mask;
    bool fin;
    QByteArray header;  // the bytes before the payload
};

const EncodeCase kEncodeCases[] = {
    {"short_unmasked", Opcode::Text, 5, std::nullopt, true, hex("8105")},
    {"longest_7_bit_length", Opcode::Binary, 125, std::nullopt, true, hex("827d")},
    {"shortest_16_bit_length", Opcode::Text, 126, std::nullopt, true, hex("817e007e")},
    {"longest_16_bit_length", Opcode::Text, 65535, std::nullopt, true, hex("817effff")},
    {"64_bit_length", Opcode::Text, 70000, std::nullopt, true, hex("817f0000000000011170")},
    {"masked_client_frame", Opcode::Ping, 3, 0x01020304u, true, hex("898301020304")},
    {"fragment", Opcode::Text, 2, std::nullopt, false, hex("0102")},
};

class EncodeTest : public testing::TestWithParam<EncodeCase>
{
};

} // namespace

TEST_P(EncodeTest, WritesTheHeaderAndAPayloadThatReadsBack)
{
    const EncodeCase &c = GetParam();
    QByteArray payload(c.payloadBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + 1);
    const QByteArray frame = encode(c.opcode, payload, c.mask, c.fin);
    ASSERT_EQ(frame.left(c.header.size()).toHex(), c.header.toHex());
    ASSERT_EQ(frame.size(), c.header.size() + c.payloadBytes);

    const HeaderRead read = readHeader(frame);
    ASSERT_EQ(read.status, Status::Ok);
    EXPECT_EQ(read.header.size, c.header.size());
    EXPECT_EQ(read.header.length, quint64(c.payloadBytes));
    EXPECT_EQ(read.header.fin, c.fin);
    EXPECT_EQ(read.header.opcode, c.opcode);
    EXPECT_EQ(read.header.masked, c.mask.has_value());
    QByteArray back = frame.mid(read.header.size);
    if (read.header.masked) {
        EXPECT_NE(back, payload);
        applyMask(back.data(), back.size(), read.header.mask);
    }
    EXPECT_EQ(back, payload);
}

INSTANTIATE_TEST_SUITE_P(Frames, EncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ReadCase
{
    const char *name;
    QByteArray bytes;
    Status status;
    quint64 length;
};

const ReadCase kReadCases[] = {
    {"nothing_yet", {}, Status::Incomplete, 0},
    {"one_byte", hex("81"), Status::Incomplete, 0},
    {"16_bit_length_cut", hex("817e00"), Status::Incomplete, 0},
    {"64_bit_length_cut", hex("827f00000000"), Status::Incomplete, 0},
    {"mask_cut", hex("8185010203"), Status::Incomplete, 0},
    {"header_whole_payload_not", hex("8105"), Status::Ok, 5},
    {"pong_empty", hex("8a00"), Status::Ok, 0},
    {"rsv1", hex("c100"), Status::Bad, 0},
    {"rsv3", hex("9100"), Status::Bad, 0},
    {"data_opcode_3", hex("8300"), Status::Bad, 0},
    {"control_opcode_b", hex("8b00"), Status::Bad, 0},
    {"fragmented_ping", hex("0900"), Status::Bad, 0},
    {"close_over_125", hex("887e007e"), Status::Bad, 0},
    {"length_top_bit", hex("827f8000000000000000"), Status::Bad, 0},
};

class ReadHeaderTest : public testing::TestWithParam<ReadCase>
{
};

} // namespace

TEST_P(ReadHeaderTest, TellsWhatCameFromWhatIsMissingAndWhatNoPeerMaySend)
{
    const ReadCase &c = GetParam();
    const HeaderRead read = readHeader(c.bytes);
    ASSERT_EQ(read.status, c.status);
    if (c.status == Status::Ok) {
        EXPECT_EQ(read.header.length, c.length);
    }
    if (c.status == Status::Bad) {
        EXPECT_NE(read.error, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, ReadHeaderTest, testing::ValuesIn(kReadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WebSocketFrameTest, MaskingRunsOnAcrossPiecesOfOnePayload)
{
    QByteArray whole("abcdefghij");
    QByteArray pieces = whole;
    applyMask(whole.data(), whole.size(), 0xA1B2C3D4u);
    applyMask(pieces.data(), 3, 0xA1B2C3D4u);
    applyMask(pieces.data() + 3, pieces.size() - 3, 0xA1B2C3D4u, 3);
    EXPECT_EQ(pieces, whole);
}

TEST(WebSocketFrameTest, AcceptIsTheProtocolsOwnExample)
{
    EXPECT_EQ(acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}
