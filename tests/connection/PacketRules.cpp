/*
 * Judges whether the packets a bot sends match a recorded session, byte for byte except where
 * tokens, hashes and randomly drawn hints must differ; those are checked by rule instead.
 * serverSent picks up the server token and ping value from the server's packets, and compare sends
 * each bot packet to the check for its id. State carries over between calls: the client token of
 * 0x51 is expected again in 0x3A, and a question in chat sets the answers later hints are held
 * against. Both sides must therefore be fed in the order of the conversation. An empty string
 * means agreement; otherwise compare returns a printable description.
 */
#include "PacketRules.h"

#include "BnetHash.h"
#include "ConnectionSettings.h"
#include "DataFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

// Frame offsets (the 4-byte header included).
constexpr int kClientTokenAt = 4;       // SID_AUTH_CHECK and SID_LOGONRESPONSE2
constexpr int kKeyCountAt = 16;         // SID_AUTH_CHECK
// Key blocks start here and repeat every 36 bytes, the hash filling the last 20 of each: the first
// key's hash covers bytes 40 to 59, the second's 76 to 95.
constexpr int kFirstKeyAt = 24;         // SID_AUTH_CHECK
constexpr int kKeyBlockSize = 36;
constexpr int kKeyHashInBlock = 16;
constexpr int kHashSize = 20;
constexpr int kServerTokenAt = 8;       // SID_LOGONRESPONSE2, and the server's SID_AUTH_INFO
constexpr int kProofAt = 12;            // SID_LOGONRESPONSE2
constexpr int kPingValueAt = 4;         // SID_PING
const QChar kHidden = u'-';

// Does no bounds check: offset + 4 must lie within the bytes, so test the length before calling.
quint32 dwordAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

QString hex32(quint32 value)
{
    // Padded to eight digits, so 0x1f prints as 0x0000001f and two tokens line up in a message.
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

using Ranges = QList<std::pair<int, int>>; // [from, to)

// Where two packets part, leaving out the ranges checked by rule; empty
// when they agree.
QString firstDifference(const QByteArray &recorded, const QByteArray &sent, const Ranges &ruled = {})
{
    // Lengths are compared first, which keeps the loop below in bounds for both arrays; a ruled
    // range never excuses a different length.
    if (recorded.size() != sent.size())
        return QStringLiteral("%1 bytes long, the recording's %2").arg(sent.size()).arg(recorded.size());
    for (int i = 0; i < recorded.size(); ++i) {
        const bool byRule = std::any_of(ruled.begin(), ruled.end(),
                                        [i](const std::pair<int, int> &r) { return i >= r.first && i < r.second; });
        if (!byRule && recorded.at(i) != sent.at(i))
            return QStringLiteral("differs from the recording at byte %1").arg(i);
    }
    return {};
}

// The text a one-placeholder template was filled with, when `line` is that
// template filled (the same text at every occurrence).
std::optional<QString> filledWith(const QString &templateText, const QString &placeholder, const QString &line)
{
    // Without a placeholder there is nothing to solve for, and the division below would be by
    // zero.
    const int count = int(templateText.count(placeholder));
    if (count == 0)
        return std::nullopt;
    // Length of the fixed text alone. For "Hint: *hint*" that is 12 - 6 = 6, so the line "Hint:
    // a--" of 9 characters leaves 3 for the value.
    const qsizetype rest = templateText.size() - count * placeholder.size();
    const qsizetype length = line.size() - rest;
    if (length < 0 || length % count != 0)
        return std::nullopt;
    // The text before the first placeholder is fixed, so the value starts at the same index in the
    // line as the placeholder does in the template.
    const QString value = line.mid(templateText.indexOf(placeholder), length / count);
    // Lengths alone prove little: filling the template again confirms the fixed text and that
    // repeated placeholders got the same value.
    if (QString(templateText).replace(placeholder, value) != line)
        return std::nullopt;
    return value;
}

// Counts what is not a hyphen, so "a-b-" gives 2. A hyphen belonging to the answer itself counts
// as hidden.
int revealed(const QString &mask)
{
    return int(mask.size() - mask.count(kHidden));
}

// Every shown character of `mask` is the answer's at that place.
bool fits(const QString &mask, const QString &answer)
{
    if (mask.size() != answer.size())
        return false;
    for (qsizetype i = 0; i < mask.size(); ++i)
        if (mask[i] != kHidden && mask[i] != answer[i])
            return false;
    return true;
}

} // namespace

QString DescribeDifference(const RecordedPacket &recorded, const QByteArray &sent, const QString &why)
{
    // The four strings go into a single arg call, which fills them in one pass: a percent sign and
    // digit inside a quoted chat text is not taken for a place to fill.
    return QStringLiteral("line %1, %2: %3\n  recorded %4\n  sent     %5")
        .arg(recorded.line)
        .arg(PacketName(recorded.bytes), why, QString::fromLatin1(recorded.bytes.toHex()),
             sent.isEmpty() ? QStringLiteral("(nothing)") : QString::fromLatin1(sent.toHex()));
}

// Reads the settings, templates and question sets once, so later changes in the program folder do
// not reach this object. Answers are keyed by the question's text, since that text is what a chat
// packet reveals.
PacketRules::PacketRules(const QString &programDir, const QString &password)
    : m_password(password)
{
    const DataFiles files(programDir);
    const ConnectionSettings settings = ConnectionSettings::load(files.configFile());
    m_cdKey = settings.cdKey;
    m_encoding = settings.encoding;
    m_hintTemplate = files.templateText(QStringLiteral("Hint"));
    m_questionTemplate = files.templateText(QStringLiteral("Question"));
    const QFileInfoList sets =
        QDir(programDir + QStringLiteral("/questions")).entryInfoList({QStringLiteral("*.dat")}, QDir::Files);
    for (const QFileInfo &set : sets) {
        const QString name = set.completeBaseName();
        const int count = files.questionCount(name);
        // Questions are numbered from 1 to the count inclusive.
        for (int n = 1; n <= count; ++n)
            m_answers.insert(files.question(name, n), files.answer(name, n));
    }
}

// Must see a server packet before compare judges the reply that depends on it. Packets without the
// 0xFF lead byte, or too short for their value, leave the remembered values as they were.
void PacketRules::serverSent(const QByteArray &packet)
{
    if (packet.size() < 4 || quint8(packet.at(0)) != 0xFF)
        return;
    const quint8 id = quint8(packet.at(1));
    if (id == 0x50 && packet.size() >= kServerTokenAt + 4)
        m_serverToken = dwordAt(packet, kServerTokenAt);
    else if (id == 0x25 && packet.size() >= kPingValueAt + 4)
        m_pingValue = dwordAt(packet, kPingValueAt);
}

QString PacketRules::compare(const RecordedPacket &recorded, const QByteArray &sent)
{
    const QByteArray &r = recorded.bytes;
    QString why;
    // Anything that is not a frame on both sides has no id to choose a rule by and must match
    // exactly; an empty sent packet ends up here too.
    if (!recorded.isFrame() || sent.size() < 4 || quint8(sent.at(0)) != 0xFF) {
        why = firstDifference(r, sent);
    } else if (quint8(sent.at(1)) != recorded.id()) {
        why = QStringLiteral("the bot sent %1 instead").arg(PacketName(sent));
    } else {
        switch (recorded.id()) {
        case 0x25: // the echo of the server's ping value
            why = firstDifference(r, sent, {{kPingValueAt, kPingValueAt + 4}});
            // Until a ping has been seen the remembered value is empty, and an empty optional
            // equals no number, so a premature echo is reported as well.
            if (why.isEmpty() && m_pingValue != dwordAt(sent, kPingValueAt))
                why = QStringLiteral("echoes %1, the server's ping carried %2")
                          .arg(hex32(dwordAt(sent, kPingValueAt)),
                               m_pingValue ? hex32(*m_pingValue) : QStringLiteral("nothing yet"));
            break;
        case 0x51:
            why = compareAuthCheck(r, sent);
            break;
        case 0x3A:
            why = compareLogon(r, sent);
            break;
        case 0x0E:
            why = compareChat(r, sent);
            break;
        default:
            why = firstDifference(r, sent);
            break;
        }
    }
    return why.isEmpty() ? QString() : DescribeDifference(recorded, sent, why);
}

QString PacketRules::compareAuthCheck(const QByteArray &recorded, const QByteArray &sent)
{
    if (recorded.size() < kFirstKeyAt)
        return firstDifference(recorded, sent);
    const quint32 keys = dwordAt(recorded, kKeyCountAt);
    // The client token and the key hashes are left out of the byte comparison; the hashes are
    // recomputed below, while the token is accepted as sent.
    Ranges ruled{{kClientTokenAt, kClientTokenAt + 4}};
    for (quint32 k = 0; k < keys; ++k) {
        const int at = kFirstKeyAt + int(k) * kKeyBlockSize + kKeyHashInBlock;
        ruled.push_back({at, at + kHashSize});
    }
    if (QString why = firstDifference(recorded, sent, ruled); !why.isEmpty())
        return why;
    // Kept for compareLogon, and stored before the return for zero keys so that a keyless logon is
    // still held to the same token.
    m_clientToken = dwordAt(sent, kClientTokenAt);
    if (keys == 0)
        return {};
    // A key's hash mixes in both tokens: it follows from the key in the
    // program folder, for the recording's client token and for the bot's.
    const std::optional<bnet::CdKey> key = bnet::decodeCdKey(m_cdKey);
    if (!key)
        return QStringLiteral("the recording sends a CD key, and the program folder has none to check its hash by");
    for (quint32 k = 0; k < keys; ++k) {
        const int at = kFirstKeyAt + int(k) * kKeyBlockSize + kKeyHashInBlock;
        // Both hashes are computed with the server token last given to serverSent, so the server's
        // side must carry the recorded token, or the recorded hash already fails here.
        if (recorded.mid(at, kHashSize) != bnet::cdKeyHash(*key, dwordAt(recorded, kClientTokenAt), m_serverToken))
            return QStringLiteral("the recorded hash of key %1 does not follow from the program folder's key").arg(k + 1);
        if (sent.mid(at, kHashSize) != bnet::cdKeyHash(*key, *m_clientToken, m_serverToken))
            return QStringLiteral("the hash of key %1 does not follow from the key and the tokens").arg(k + 1);
    }
    return {};
}

QString PacketRules::compareLogon(const QByteArray &recorded, const QByteArray &sent)
{
    // Guards the fixed offsets read below; a shorter packet is simply compared byte by byte.
    if (recorded.size() < kProofAt + kHashSize)
        return firstDifference(recorded, sent);
    if (QString why = firstDifference(recorded, sent, {{kClientTokenAt, kClientTokenAt + 4}, {kProofAt, kProofAt + kHashSize}});
        !why.isEmpty())
        return why;
    const quint32 clientToken = dwordAt(sent, kClientTokenAt);
    // Checked only once an SID_AUTH_CHECK has passed its byte comparison; before that there is no
    // token to hold this one to.
    if (m_clientToken && clientToken != *m_clientToken)
        return QStringLiteral("the client token %1 is not the one of SID_AUTH_CHECK, %2")
            .arg(hex32(clientToken), hex32(*m_clientToken));
    // The server accepted the recorded proof: made by the same rule from the
    // recorded tokens it shows the password and the hashing are the server's.
    const QByteArray single = bnet::passwordHash(m_password);
    // This token lies outside the ruled ranges, so the comparison above has already shown it to be
    // the same in both packets.
    const quint32 serverToken = dwordAt(recorded, kServerTokenAt);
    if (recorded.mid(kProofAt, kHashSize) != bnet::doubleHash(dwordAt(recorded, kClientTokenAt), serverToken, single))
        return QStringLiteral("the recorded password proof does not follow from the transcript's password");
    if (sent.mid(kProofAt, kHashSize) != bnet::doubleHash(clientToken, serverToken, single))
        return QStringLiteral("the password proof does not follow from the password and the tokens");
    return {};
}

// SID_CHATCOMMAND: the header, then the text, in the run's encoding, and its
// terminator.
QString PacketRules::chatText(const QByteArray &packet) const
{
    // Four header bytes and one terminator come off: a 12-byte packet holds 7 bytes of text.
    return m_encoding.decode(packet.mid(4, packet.size() - 5));
}

QString PacketRules::compareChat(const QByteArray &recorded, const QByteArray &sent)
{
    const QString said = chatText(sent);
    // Differing chat is accepted only when both texts are filled hint templates; a differing
    // question or other line is reported with both texts.
    if (recorded != sent) {
        const std::optional<QString> recordedMask = filledWith(m_hintTemplate, QStringLiteral("*hint*"), chatText(recorded));
        const std::optional<QString> sentMask = filledWith(m_hintTemplate, QStringLiteral("*hint*"), said);
        if (!recordedMask || !sentMask)
            return QStringLiteral("the bot said \"%1\" where the recording has \"%2\"").arg(said, chatText(recorded));
        if (QString why = compareHint(*recordedMask, *sentMask); !why.isEmpty())
            return why;
        // Updated only after the hint has passed, so a rejected hint does not become the measure
        // for the next one.
        m_lastMask = *sentMask;
        return {};
    }
    if (const std::optional<QString> question = filledWith(m_questionTemplate, QStringLiteral("*question*"), said)) {
        // A new question replaces the open answers and forgets the last mask, as hints for the
        // previous question say nothing about this one. A question absent from the sets leaves the
        // list empty, which compareHint reports.
        m_openAnswers = m_answers.values(*question);
        m_lastMask.clear();
    } else if (const std::optional<QString> mask = filledWith(m_hintTemplate, QStringLiteral("*hint*"), said)) {
        // An identical hint needs no check but is still remembered, because the next one may
        // differ and must not hide what this one showed.
        m_lastMask = *mask;
    }
    return {};
}

// The letters are drawn at random: the bot's hint need only reveal as many
// as the recorded one, every one of them the answer's, none it showed before
// hidden again.
QString PacketRules::compareHint(const QString &recordedMask, const QString &sentMask) const
{
    if (sentMask.size() != recordedMask.size())
        return QStringLiteral("the hint \"%1\" is %2 characters long, the recording's \"%3\" %4")
            .arg(sentMask)
            .arg(sentMask.size())
            .arg(recordedMask)
            .arg(recordedMask.size());
    if (revealed(sentMask) != revealed(recordedMask))
        return QStringLiteral("the hint \"%1\" shows %2 characters, the recording's \"%3\" %4")
            .arg(sentMask)
            .arg(revealed(sentMask))
            .arg(recordedMask)
            .arg(revealed(recordedMask));
    if (m_openAnswers.isEmpty())
        return QStringLiteral("no question of the program folder was asked before the hint \"%1\"").arg(sentMask);
    // The first answer that fits both masks decides. With "Paris", recorded "P---s" and sent
    // "-ar--" each show two right letters and pass; had the hint before been "P----", the sent one
    // would hide the P again and be reported.
    for (const QString &answer : m_openAnswers) {
        if (!fits(recordedMask, answer) || !fits(sentMask, answer))
            continue;
        if (!m_lastMask.isEmpty() && !fits(m_lastMask, sentMask))
            return QStringLiteral("the hint \"%1\" hides a character the hint before, \"%2\", showed")
                .arg(sentMask, m_lastMask);
        return {};
    }
    return QStringLiteral("the hint \"%1\" does not fit the answer \"%2\"").arg(sentMask, m_openAnswers.join(QStringLiteral("\" or \"")));
}
