#include "ConnectionSettings.h"

#include "modINI.h"

namespace {

const QString kSection = QStringLiteral("Connection");

QString read(const QString &key, const QString &file)
{
    return ReadINI(kSection, key, QString(), file).trimmed();
}

// Decimal or 0x-prefixed hexadecimal, as people write version numbers.
std::optional<quint32> readNumber(const QString &key, const QString &file)
{
    const QString text = read(key, file);
    bool ok = false;
    const quint32 v = text.toUInt(&ok, 0);
    return ok ? std::optional<quint32>(v) : std::nullopt;
}

int readInt(const QString &key, int fallback, int minimum, const QString &file)
{
    const std::optional<quint32> v = readNumber(key, file);
    return v && *v >= quint32(minimum) && *v <= 600000 ? int(*v) : fallback;
}

bool readYes(const QString &key, const QString &file)
{
    const QString value = read(key, file).toLower();
    return value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("1");
}

} // namespace

bool PacksReplies(const QString &configFile)
{
    return readYes(QStringLiteral("PackReplies"), configFile);
}

ConnectionSettings ConnectionSettings::load(const QString &configFile)
{
    ConnectionSettings s;
    s.cdKey = read(QStringLiteral("CDKey"), configFile);
    s.keyOwner = read(QStringLiteral("KeyOwner"), configFile);
    s.gameFiles = read(QStringLiteral("GameFiles"), configFile);
    s.versionByte = readNumber(QStringLiteral("VersionByte"), configFile);
    s.exeVersion = readNumber(QStringLiteral("ExeVersion"), configFile);
    s.exeHash = readNumber(QStringLiteral("ExeHash"), configFile);
    s.exeInfo = read(QStringLiteral("ExeInfo"), configFile);
    s.createAccount = readYes(QStringLiteral("CreateAccount"), configFile);
    s.reconnect = read(QStringLiteral("Reconnect"), configFile).toLower() != QLatin1String("no");
    s.allowPlainChatApi = readYes(QStringLiteral("AllowPlainChatApi"), configFile);
    const FloodLimits d;
    s.flood.units = readInt(QStringLiteral("FloodUnits"), d.units, 1, configFile);
    s.flood.windowMs = readInt(QStringLiteral("FloodWindowMs"), d.windowMs, 0, configFile);
    s.flood.marginMs = readInt(QStringLiteral("FloodMarginMs"), d.marginMs, 0, configFile);
    s.flood.wrapLength = readInt(QStringLiteral("FloodWrap"), d.wrapLength, 1, configFile);
    const QString encoding = read(QStringLiteral("Encoding"), configFile);
    if (const std::optional<ChatEncoding> known = ChatEncoding::fromName(encoding)) {
        s.encoding = *known;
    } else if (!encoding.isEmpty()) {
        s.notes << QStringLiteral("BNET: The Encoding setting \"%1\" names no encoding the bot knows, so it sends %2. "
                                  "Use %3 or %4.")
                       .arg(encoding, s.encoding.name(), ChatEncoding(ChatEncoding::Windows1252).name(),
                            ChatEncoding(ChatEncoding::Utf8).name());
    }
    return s;
}
