#include "LogonHandshake.h"

#include "BnetHash.h"
#include "Products.h"
#include "ServerText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

using namespace bnet;

namespace {

QString asSentence(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!'))
        || text.endsWith(QLatin1Char('?')))
        return text;
    return text + QLatin1Char('.');
}

QString authCheckText(quint32 result, const QString &info)
{
    const QString detail = info.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(info);
    const bool second = (result & 0xFF0) == 0x210;
    const QString key = second ? QStringLiteral("The expansion CD key") : QStringLiteral("The CD key");
    switch (second ? result - 0x10 : result) {
    case 0x100: return QStringLiteral("Logon failed: the server wants a newer game version") + detail + QLatin1Char('.');
    case 0x101: return QStringLiteral("Logon failed: the server refused the game version.");
    case 0x102: return QStringLiteral("Logon failed: the server wants an older game version") + detail + QLatin1Char('.');
    case 0x200: return QStringLiteral("Logon failed: %1 is not valid.").arg(key);
    case 0x201: return QStringLiteral("Logon failed: %1 is in use").arg(key) + detail + QLatin1Char('.');
    case 0x202: return QStringLiteral("Logon failed: %1 is banned.").arg(key);
    case 0x203: return QStringLiteral("Logon failed: %1 is for another product.").arg(key);
    default: break;
    }
    if (result < 0x100)
        return QStringLiteral("Logon failed: the server refused version byte 0x%1.").arg(result, 2, 16, QLatin1Char('0'));
    return QStringLiteral("Logon failed: the server refused the version or key check (code 0x%1).")
        .arg(result, 0, 16);
}

QString createAccountText(quint32 status)
{
    switch (status) {
    case 1: return QStringLiteral("the name is too short");
    case 2: return QStringLiteral("the name is too short, too long or has characters that are not allowed");
    case 3: return QStringLiteral("the name contains a banned word");
    case 4: return QStringLiteral("the account exists already or creation is disabled");
    case 5: return QStringLiteral("an earlier creation is still in progress");
    case 6: return QStringLiteral("the name has too few letters or digits");
    case 7: return QStringLiteral("the name has adjacent punctuation");
    case 8: return QStringLiteral("the name has too much punctuation");
    default: return QStringLiteral("code %1").arg(status);
    }
}

} // namespace

const Product *LogonHandshake::product() const
{
    const Product *p = FindProduct(m_product);
    return p && p->canLogOn() ? p : nullptr;
}

void LogonHandshake::reset(Step step)
{
    m_step = step;
    m_triedCreate = false;
    m_clientToken = QRandomGenerator::global()->generate();
    m_serverToken = 0;
}

void LogonHandshake::begin()
{
    const Product *p = product();
    if (!p)
        return;
    AuthInfoRequest m;
    m.platform = fourCC("IX86");
    m.product = wireCode(QByteArray(p->wire));
    m.versionByte = m_settings.versionByte.value_or(p->versionByte);
    m.timeZoneBias = -QDateTime::currentDateTime().offsetFromUtc() / 60;
    m.localeId = 1033;
    m.languageId = 1033;
    m.countryAbbreviation = "USA";
    m.country = "United States";
    m_host.write(QByteArray(1, '\x01') + encode(m));
}

bool LogonHandshake::take(const Frame &f, const char **broken)
{
    // A message of a step the logon is not at is one this client has no
    // use for (PvPGN repeats none of them).
#define BNET_LOGON_STEP(Type, name, atStep, handler) \
    {                                                \
        if (m_step != atStep)                        \
            return false;                            \
        const auto m = decode<Type>(f.payload);      \
        if (!m)                                      \
            *broken = name;                          \
        else                                         \
            handler(*m);                             \
        return true;                                 \
    }
    switch (f.id) {
    case SID_AUTH_INFO:
        BNET_LOGON_STEP(AuthInfoReply, "SID_AUTH_INFO", Step::AuthInfo, onAuthInfo)
    case SID_AUTH_CHECK:
        BNET_LOGON_STEP(AuthCheckReply, "SID_AUTH_CHECK", Step::AuthCheck, onAuthCheck)
    case SID_CREATEACCOUNT2:
        BNET_LOGON_STEP(CreateAccountReply, "SID_CREATEACCOUNT2", Step::CreateAccount, onCreateAccount)
    case SID_LOGONRESPONSE2:
        BNET_LOGON_STEP(LogonReply, "SID_LOGONRESPONSE2", Step::Logon, onLogon)
    case SID_ENTERCHAT:
        // Its names are not needed: the bot knows who it logged on as.
        if (m_step != Step::EnterChat)
            return false;
        m_step = Step::Done;
        enterChat();
        return true;
    default:
        return false;
    }
#undef BNET_LOGON_STEP
}

bool LogonHandshake::versionValues(const AuthInfoReply &m, quint32 &version, quint32 &hash, QString &exeInfoText)
{
    const Product *p = product();
    version = p->exeVersion;
    hash = p->exeHash;
    exeInfoText = QString::fromLatin1(p->exeInfo);
    if (!m_settings.gameFiles.isEmpty()) {
        const QDir dir(m_settings.gameFiles);
        const QStringList present = dir.entryList(QDir::Files);
        QList<QByteArray> images;
        QString firstPath;
        for (const QString &wanted : p->hashFiles) {
            for (const QString &name : present) {
                if (name.compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly)) {
                    images << file.readAll();
                    if (firstPath.isEmpty())
                        firstPath = file.fileName();
                }
                break;
            }
        }
        const MpqInfo mpq = classicMpq(QString::fromLatin1(m.mpqName));
        const std::optional<quint32> sum = (mpq.supported() && !images.isEmpty() && !firstPath.isEmpty())
            ? checkRevision(m.formula, mpq.number, images, mpq.padded)
            : std::nullopt;
        if (sum) {
            hash = *sum;
            version = exeVersion(images.first()).value_or(version);
            exeInfoText = exeInfo(firstPath);
        } else if (!m_host.info(QStringLiteral("Could not compute the version check for %1 from the game files in %2; "
                                               "sending the stored values.")
                                    .arg(QString::fromLatin1(m.mpqName), m_settings.gameFiles))) {
            return false;
        }
    }
    if (m_settings.exeVersion)
        version = *m_settings.exeVersion;
    if (m_settings.exeHash)
        hash = *m_settings.exeHash;
    if (!m_settings.exeInfo.isEmpty())
        exeInfoText = m_settings.exeInfo;
    return true;
}

void LogonHandshake::onAuthInfo(const AuthInfoReply &m)
{
    using Refusal = ChatConnection::Refusal;
    if (m.logonType != 0)
        return m_host.refused(
            QStringLiteral("Logon failed: the server wants logon type %1, which this client does not speak.")
                .arg(m.logonType),
            Refusal::VersionOrKey);
    m_serverToken = m.serverToken;
    AuthCheckRequest check;
    check.clientToken = m_clientToken;
    QString exeInfoText;
    if (!versionValues(m, check.exeVersion, check.exeHash, exeInfoText))
        return;
    check.exeInfo = exeInfoText.toLatin1();

    if (!m_settings.cdKey.isEmpty()) {
        const std::optional<CdKey> key = decodeCdKey(m_settings.cdKey);
        if (!key || key->length != product()->keyLength)
            return m_host.refused(QStringLiteral("Logon failed: the CD key in the settings is not a valid key for %1.")
                                      .arg(ProductName(m_product)),
                                  Refusal::VersionOrKey);
        KeyBlock block;
        block.keyLength = quint32(key->length);
        block.product = key->product;
        block.publicValue = key->publicValue;
        block.hash = cdKeyHash(*key, m_clientToken, m_serverToken);
        check.keys << block;
    }
    check.keyOwner = (m_settings.keyOwner.isEmpty() ? m_username : m_settings.keyOwner).toUtf8();
    m_step = Step::AuthCheck;
    m_host.write(encode(check));
}

void LogonHandshake::onAuthCheck(const AuthCheckReply &m)
{
    if (m.result != 0) {
        const bool inUse = m.result == 0x201 || m.result == 0x211;
        return m_host.refused(authCheckText(m.result, serverReason(m.info)),
                              inUse ? ChatConnection::Refusal::KeyInUse : ChatConnection::Refusal::VersionOrKey);
    }
    sendLogon();
}

void LogonHandshake::sendLogon()
{
    LogonRequest logon;
    logon.clientToken = m_clientToken;
    logon.serverToken = m_serverToken;
    logon.passwordHash = doubleHash(m_clientToken, m_serverToken, passwordHash(m_password));
    logon.account = m_username.toUtf8();
    m_step = Step::Logon;
    m_host.write(encode(logon));
}

void LogonHandshake::onLogon(const LogonReply &m)
{
    using Refusal = ChatConnection::Refusal;
    switch (m.status) {
    case 0: {
        m_step = Step::EnterChat;
        if (!m_host.loggedOn())
            return;
        EnterChatRequest enter;
        enter.username = m_username.toUtf8();
        m_host.write(encode(enter));
        return;
    }
    case 1:
        if (m_settings.createAccount && !m_triedCreate) {
            m_triedCreate = true;
            CreateAccountRequest create;
            create.passwordHash = passwordHash(m_password);
            create.account = m_username.toUtf8();
            m_step = Step::CreateAccount;
            m_host.write(encode(create));
            return;
        }
        return m_host.refused(QStringLiteral("Logon failed: the account \"%1\" does not exist.").arg(m_username),
                              Refusal::NoSuchAccount);
    case 2:
        return m_host.refused(QStringLiteral("Logon failed: wrong password for the account \"%1\".").arg(m_username),
                              Refusal::WrongPassword);
    case 3:
        return m_host.refused(QStringLiteral("Logon failed: the account \"%1\" is corrupted.").arg(m_username),
                              Refusal::Other);
    case 6: {
        // Locked, logged on already, no access, the server full: the server
        // says which, and only it knows.
        const QString reason = serverReason(m.info);
        return m_host.refused(
            reason.isEmpty()
                ? QStringLiteral("Logon refused for the account \"%1\" (status 6).").arg(m_username)
                : QStringLiteral("Logon refused for the account \"%1\": %2").arg(m_username, asSentence(reason)),
            Refusal::Other);
    }
    default:
        return m_host.refused(QStringLiteral("Logon failed: the server refused the account \"%1\" (code %2).")
                                  .arg(m_username)
                                  .arg(m.status),
                              Refusal::Other);
    }
}

void LogonHandshake::enterChat()
{
    const Product *p = product();
    GetChannelListRequest list;
    list.product = wireCode(QByteArray(p->wire));
    m_host.write(encode(list));
    JoinChannel first;
    first.flags = p->firstJoinFlags;
    first.channel = p->firstJoin;
    m_host.write(encode(first));
    m_host.chatEntered();
}

void LogonHandshake::onCreateAccount(const CreateAccountReply &m)
{
    if (m.status != 0)
        return m_host.refused(
            QStringLiteral("Could not create the account \"%1\": %2.").arg(m_username, createAccountText(m.status)),
            ChatConnection::Refusal::NoSuchAccount);
    if (m_host.info(QStringLiteral("Created the account \"%1\".").arg(m_username)))
        sendLogon();
}
