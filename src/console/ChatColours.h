#pragma once
// Log colours are 24-bit values in 0x00BBGGRR order, red in the low byte:
// the order every caller and every stored colour of the program uses.
#include <QColor>
#include <QtGlobal>

namespace ChatColour {

constexpr quint32 kWhite = 0xFFFFFF;
constexpr quint32 kCyan = 0xFFFF00;
constexpr quint32 kYellow = 0x00FFFF;
constexpr quint32 kOrange = 0x0080FF;
constexpr quint32 kGreen = 0x00FF00;
constexpr quint32 kRed = 0x0000FF;
constexpr quint32 kLightGrey = 0xC0C0C0;
constexpr quint32 kBlack = 0x000000;
// Only the About box's web address uses it; it is not a log colour.
constexpr quint32 kBlue = 0xFF0000;

// 0x00BBGGRR -> QColor. The top byte is ignored.
inline QColor toQColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// QColor -> 0x00BBGGRR.
inline quint32 fromQColor(const QColor &colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

} // namespace ChatColour
