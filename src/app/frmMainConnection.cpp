// The main window's side of the connection: the connect and disconnect
// routines, the greeting, and the handlers of the component's events that
// keep the log, the channel label and the user list.
#include "frmMain.h"

#include "ChatColours.h"
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "ConnectionSettings.h"
#include "Products.h"
#include "Reconnector.h"
#include "SecretStore.h"
#include "TriviaGame.h"
#include "modAddChat.h"

#include <QInputDialog>
#include <QLabel>
#include <QRandomGenerator>
#include <QListWidget>
#include <QTimer>
#include <utility>

using namespace ChatColour;

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
// The bot's own whisper target, whose echo would only clutter the log.
const QString kSilentRecipient = QStringLiteral("Brain.wick_");
} // namespace

void frmMain::connectComponent()
{
    CleanSlateBot *c = CleanSlate;
    connect(c, &CleanSlateBot::ServerConnecting, this, &frmMain::CleanSlate_ServerConnecting);
    connect(c, &CleanSlateBot::ServerConnected, this, &frmMain::CleanSlate_ServerConnected);
    connect(c, &CleanSlateBot::ServerDisconnected, this, &frmMain::CleanSlate_ServerDisconnected);
    connect(c, &CleanSlateBot::ServerError, this, &frmMain::CleanSlate_ServerError);
    connect(c, &CleanSlateBot::LoggedOn, this, &frmMain::CleanSlate_LoggedOn);
    connect(c, &CleanSlateBot::ChannelJoined, this, &frmMain::CleanSlate_ChannelJoined);
    connect(c, &CleanSlateBot::UserInChannel, this, &frmMain::CleanSlate_UserInChannel);
    connect(c, &CleanSlateBot::UserJoined, this, &frmMain::CleanSlate_UserJoined);
    connect(c, &CleanSlateBot::UserLeft, this, &frmMain::CleanSlate_UserLeft);
    connect(c, &CleanSlateBot::UserTalk, this, &frmMain::CleanSlate_UserTalk);
    connect(c, &CleanSlateBot::UserEmote, this, &frmMain::CleanSlate_UserEmote);
    connect(c, &CleanSlateBot::WhisperReceived, this, &frmMain::CleanSlate_WhisperReceived);
    connect(c, &CleanSlateBot::WhisperSent, this, &frmMain::CleanSlate_WhisperSent);
    connect(c, &CleanSlateBot::InfoText, this, &frmMain::CleanSlate_InfoText);
    connect(c, &CleanSlateBot::ErrorText, this, &frmMain::CleanSlate_ErrorText);
    connect(c, &CleanSlateBot::NoticeText, this, &frmMain::CleanSlate_NoticeText);
    connect(c, &CleanSlateBot::LineSent, this, &frmMain::CleanSlate_LineSent);
    connect(c, &CleanSlateBot::SendBacklog, this, &frmMain::CleanSlate_SendBacklog);
    connect(c, &CleanSlateBot::LogonRefused, this, &frmMain::CleanSlate_LogonRefused);
    connect(c, &CleanSlateBot::LineLeft, this, [this](quint64 ticket) { m_trivia->lineLeft(ticket); });
    connect(c, &CleanSlateBot::HomeChannelEntered, this, [this] { m_trivia->homeChannelEntered(); });
    connect(c, &CleanSlateBot::HomeChannelLeft, this, [this] { m_trivia->homeChannelLeft(); });
}

void frmMain::BotSay(const QString &text, const LineOrigin &origin)
{
    CleanSlate->SendFrom(text, origin);
}

void frmMain::CleanSlate_SendBacklog(const QString &text)
{
    AddChat(rtbChat, text, kOrange, kLineEnd, kBlack);
}

void frmMain::CleanSlate_LineSent(const QString &text, bool own)
{
    // Shown as it leaves for the server, after any wait in the flood queue;
    // the operator's own lines were echoed by the input line already.
    if (own)
        AddChat(rtbChat, CleanSlate->Username() + QStringLiteral(": "), kCyan, text + kLineEnd, kWhite);
}

// ---------------------------------------------------------------------------
// Connect and disconnect
// ---------------------------------------------------------------------------

void frmMain::createReconnector()
{
    Reconnector::Hooks hooks;
    // Read at each drop, like every setting: an edit counts at once.
    hooks.enabled = [this] { return ConnectionSettings::load(m_files.configFile()).reconnect; };
    hooks.random = [] { return QRandomGenerator::global()->generateDouble(); };
    m_startReconnectWait = [this](int ms) { tmrReconnect->start(ms); };
    m_stopReconnectWait = [this] { tmrReconnect->stop(); };
    hooks.startWait = [this](int ms) { m_startReconnectWait(ms); };
    hooks.stopWait = [this] { m_stopReconnectWait(); };
    hooks.waiting = [this](int ms, int attempt) {
        AddChat(rtbChat,
                QStringLiteral("BNET: Reconnecting in %1 s (attempt %2).").arg(double(ms) / 1000.0, 0, 'f', 1).arg(attempt),
                kOrange, kLineEnd, kBlack);
    };
    hooks.connect = [this](int attempt) {
        AddChat(rtbChat, QStringLiteral("BNET: Reconnecting (attempt %1)...").arg(attempt), kOrange, kLineEnd, kBlack);
        connectWithSettings();
    };
    m_reconnect = std::make_unique<Reconnector>(hooks);
    connect(tmrReconnect, &QTimer::timeout, this, [this] { m_reconnect->waitOver(); });
}

void frmMain::setReconnectWaits(std::function<void(int)> start, std::function<void()> stop)
{
    tmrReconnect->stop();
    m_startReconnectWait = std::move(start);
    m_stopReconnectWait = std::move(stop);
}

void frmMain::mnuConnectItem_Click()
{
    // The operator's own Connect: any wait to reconnect is over.
    m_reconnect->stop();
    connectWithSettings();
}

void frmMain::connectWithSettings()
{
    CleanSlate->Disconnect();
    const quint64 attempt = ++m_connectAttempt;
    closePasswordPrompt();
    if (m_passwordFromFile) {
        connectWithPassword(*m_passwordFromFile);
        return;
    }
    if (m_typedPassword) {
        connectWithPassword(*m_typedPassword);
        return;
    }
    // The store may take a while (a keyring that asks to be unlocked): the
    // window goes on meanwhile, and a later Connect or Disconnect makes
    // this answer moot.
    ReadPassword(*m_store, m_files, this, [this, attempt](const PasswordRead &read) {
        if (attempt != m_connectAttempt)
            return;
        if (read.password)
            connectWithPassword(*read.password);
        else
            passwordMissing(read.storeError, attempt);
    });
}

void frmMain::connectWithPassword(const QString &password)
{
    CleanSlate->setHomeChannel(m_files.homeChannel());
    CleanSlate->setPassword(password);
    const QString product = ProductCode(m_files.client());
    if (!product.isEmpty())
        CleanSlate->setProduct(product);
    CleanSlate->setServer(m_files.server());
    CleanSlate->setUsername(m_files.username());
    CleanSlate->setConnectionSettings(ConnectionSettings::load(m_files.configFile()));
    CleanSlate->Connect();
}

void frmMain::passwordMissing(const QString &storeError, quint64 attempt)
{
    auto notConnecting = [this](const QString &why) {
        AddChat(rtbChat, QStringLiteral("BNET: Not connecting: ") + why, kRed, kLineEnd, kBlack);
    };
    if (storeError.isEmpty()) {
        notConnecting(QStringLiteral("no password is stored. Enter it in Bot Settings, "
                                     "or start the bot with --password-file FILE."));
        return;
    }
    if (m_headless) {
        notConnecting(QStringLiteral("the secret store cannot be read (") + storeError
                      + QStringLiteral("). Start the bot with --password-file FILE."));
        return;
    }
    // A desktop without a working store: ask, and keep the answer for this
    // run only. Not modal in the blocking sense: the window's events go on.
    m_passwordPrompt = new QInputDialog(this);
    m_passwordPrompt->setObjectName(QStringLiteral("dlgPassword"));
    m_passwordPrompt->setWindowTitle(QStringLiteral("Password"));
    m_passwordPrompt->setLabelText(QStringLiteral("The secret store cannot be read (") + storeError
                                   + QStringLiteral(").\nPassword for this run only:"));
    m_passwordPrompt->setTextEchoMode(QLineEdit::Password);
    m_passwordPrompt->setAttribute(Qt::WA_DeleteOnClose);
    QInputDialog *prompt = m_passwordPrompt;
    connect(prompt, &QInputDialog::finished, this, [this, prompt, attempt, notConnecting](int result) {
        const QString typed = prompt->textValue();
        if (m_passwordPrompt == prompt)
            m_passwordPrompt = nullptr;
        if (attempt != m_connectAttempt)
            return;
        if (result != QDialog::Accepted || typed.isEmpty()) {
            notConnecting(QStringLiteral("no password was entered."));
            return;
        }
        m_typedPassword = typed;
        connectWithPassword(typed);
    });
    prompt->open();
}

void frmMain::closePasswordPrompt()
{
    if (QInputDialog *prompt = std::exchange(m_passwordPrompt, nullptr))
        prompt->close();
}

void frmMain::endSession()
{
    m_reconnect->stop();
    ++m_connectAttempt;
    closePasswordPrompt();
    CleanSlate->Disconnect();
}

void frmMain::mnuDisconnectItem_Click()
{
    endSession();
    AddChat(rtbChat, QStringLiteral("BNET: Disconnected!"), kOrange, kLineEnd, kBlack);
}

// ---------------------------------------------------------------------------
// Connection status and logon
// ---------------------------------------------------------------------------

void frmMain::CleanSlate_ServerConnecting()
{
    AddChat(rtbChat, QStringLiteral("BNET: Connecting..."), kOrange, kLineEnd, kBlack);
}

void frmMain::CleanSlate_ServerConnected()
{
    AddChat(rtbChat, QStringLiteral("BNET: Connection Established!"), kOrange, kLineEnd, kBlack);
    tmrSend->start();  // every connection gets its greeting anew
}

void frmMain::CleanSlate_ServerDisconnected()
{
    AddChat(rtbChat, QStringLiteral("BNET: Disconnected!"), kOrange, kLineEnd, kBlack);
    m_reconnect->disconnected();
}

void frmMain::CleanSlate_LogonRefused(const QString &)
{
    // The reason is in the log already, in red.
    if (m_reconnect->attempts() > 0)
        AddChat(rtbChat, QStringLiteral("BNET: The logon was refused; not reconnecting."), kOrange, kLineEnd, kBlack);
    m_reconnect->logonRefused();
}

void frmMain::CleanSlate_ServerError(qint16 number, const QString &text)
{
    AddChat(rtbChat, QStringLiteral("BNET: Error") + QString::number(number) + QStringLiteral(" - ") + text, kOrange,
            kLineEnd, kBlack);
}

void frmMain::CleanSlate_LoggedOn(const QString &account, const QString &product)
{
    m_reconnect->loggedOn();
    if (product.left(4) == QLatin1String("PXES"))
        AddChat(rtbChat, QStringLiteral("Logged on as ") + account + QStringLiteral(" (Client: StarCraft Brood War)."),
                kOrange, kLineEnd, kBlack);
}

void frmMain::tmrSend_Timer()
{
    TriviaState &state = m_trivia->state();
    state.MessageText = m_files.templateText(QStringLiteral("Connect"));
    if (!state.MessageText.isEmpty())
        BotSay(state.MessageText, LineOrigin::game());
    tmrSend->stop();
}

// ---------------------------------------------------------------------------
// Channel presence
// ---------------------------------------------------------------------------

void frmMain::CleanSlate_ChannelJoined(const QString &channel, qint32, qint32)
{
    AddChat(rtbChat, QStringLiteral("Joined channel: ") + channel, kGreen, kLineEnd, kBlack);
    lstChannel->clear();
    lblChannel->setText(channel);
}

void frmMain::CleanSlate_UserInChannel(const QString &name, qint32, const QString &, qint32, const QString &, qint32,
                                       qint32)
{
    lstChannel->addItem(name);
}

void frmMain::CleanSlate_UserJoined(const QString &name, qint32, const QString &joinText, qint32 ping,
                                    const QString &, qint32)
{
    if (m_files.accessValue(name, QString()) == QLatin1String("-1"))
        BotSay(QStringLiteral("/ban ") + name, LineOrigin::moderation());
    lstChannel->addItem(name);
    AddChat(rtbChat,
            name + QStringLiteral(" has joined the channel. ") + joinText + QStringLiteral(" Ping: ")
                + QString::number(ping),
            kGreen, kLineEnd, kBlack);
}

void frmMain::CleanSlate_UserLeft(const QString &name, qint32, qint32)
{
    // Every entry of that name goes, the first one of the list included.
    for (int i = lstChannel->count() - 1; i >= 0; --i)
        if (lstChannel->item(i)->text() == name)
            delete lstChannel->takeItem(i);
    AddChat(rtbChat, name + QStringLiteral(" has left the channel."), kGreen, kLineEnd, kBlack);
}

void frmMain::CleanSlate_UserTalk(const QString &name, qint32 flags, const QString &text, qint32 ping,
                                  qint32 reserved)
{
    m_trivia->UserTalk(name, quint32(flags), text, quint32(ping), quint32(reserved));
}

void frmMain::CleanSlate_UserEmote(const QString &name, qint32, const QString &text, qint32)
{
    AddChat(rtbChat, QStringLiteral("EMOTE ") + name + QStringLiteral(" ") + text, kYellow, kLineEnd, kBlack);
}

void frmMain::CleanSlate_WhisperReceived(const QString &sender, qint32 flags, const QString &text, qint32 ping)
{
    if (m_files.isListed(sender))
        m_trivia->interpreter().ProcessCommand(sender, quint32(flags), text, 0, quint32(ping));
    AddChat(rtbChat, QStringLiteral("From ") + sender + QStringLiteral(": "), kYellow, text + kLineEnd, kLightGrey);
}

void frmMain::CleanSlate_WhisperSent(const QString &recipient, qint32, const QString &text, qint32, qint32)
{
    if (recipient == kSilentRecipient)
        return;
    AddChat(rtbChat, QStringLiteral("To ") + recipient + QStringLiteral(": "), kYellow, text + kLineEnd, kLightGrey);
}

void frmMain::CleanSlate_InfoText(const QString &text, qint32)
{
    AddChat(rtbChat, text, kYellow, kLineEnd, kBlack);
}

void frmMain::CleanSlate_ErrorText(const QString &text, qint32)
{
    AddChat(rtbChat, text, kRed, kLineEnd, kBlack);
}

void frmMain::CleanSlate_NoticeText(const QString &text)
{
    AddChat(rtbChat, text, kYellow, kLineEnd, kBlack);
}
