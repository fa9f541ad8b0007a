// The main window's side of the connection: the connect and disconnect
// routines, the greeting, and the handlers of the component's events that
// keep the log, the channel label and the user list.
#include "frmMain.h"

#include "ChatColours.h"
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "ConnectionPolicy.h"
#include "LogonChecks.h"
#include "ProgramFolder.h"
#include "RunEnd.h"
#include "SecretStore.h"
#include "TriviaGame.h"
#include "modAddChat.h"

#include <QInputDialog>
#include <QLabel>
#include <QRandomGenerator>
#include <QListWidget>
#include <QTimer>
#include <memory>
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
    connect(c, &CleanSlateBot::LineLeft, this, [this](quint64 ticket) { m_trivia->lineLeft(ticket); });
    connect(c, &CleanSlateBot::HomeChannelEntered, this, [this] { m_trivia->homeChannelEntered(); });
    connect(c, &CleanSlateBot::HomeChannelLeft, this, [this] { m_trivia->homeChannelLeft(); });
    // The game keeps its own roster of the channel; the user list is the window's.
    ChannelRoster &roster = m_trivia->roster();
    connect(c, &CleanSlateBot::ChannelJoined, this, [this, &roster] { roster.entered(CleanSlate->Username()); });
    connect(c, &CleanSlateBot::UserInChannel, this, [&roster](const QString &name) { roster.add(name); });
    connect(c, &CleanSlateBot::UserJoined, this, [&roster](const QString &name) { roster.add(name); });
    connect(c, &CleanSlateBot::UserLeft, this, [&roster](const QString &name) { roster.remove(name); });
    connect(c, &CleanSlateBot::ServerDisconnected, this, [&roster] { roster.clear(); });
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

void frmMain::createConnectionPolicy(Scheduler *scheduler)
{
    if (!scheduler) {
        m_ownScheduler = std::make_unique<TimerScheduler>();
        scheduler = m_ownScheduler.get();
    }
    // Made after the window's own handlers are connected, so the log tells
    // what happened before it tells what comes of it.
    m_connection = std::make_unique<ConnectionPolicy>(*CleanSlate, m_files, *m_store, *scheduler,
                                                      [] { return QRandomGenerator::global()->generateDouble(); });
    connect(m_connection.get(), &ConnectionPolicy::note, this,
            [this](const QString &text) { AddChat(rtbChat, text, kOrange, kLineEnd, kBlack); });
    connect(m_connection.get(), &ConnectionPolicy::problem, this,
            [this](const QString &text) { AddChat(rtbChat, text, kRed, kLineEnd, kBlack); });
    m_runEnd = std::make_unique<RunEnd>(*m_trivia, *CleanSlate, *scheduler, [this] { endSession(); });
    setHeadless(false);
}

void frmMain::setHeadless(bool headless)
{
    if (headless) {
        m_connection->setPasswordPrompt({}, {});
        return;
    }
    m_connection->setPasswordPrompt(
        [this](const QString &storeError, std::function<void(const std::optional<QString> &)> answer) {
            askPassword(storeError, std::move(answer));
        },
        [this] { closePasswordPrompt(); });
}

void frmMain::setPasswordFromFile(const QString &password, const QString &file)
{
    m_connection->setPasswordFromFile(password, file);
}

void frmMain::mnuConnectItem_Click()
{
    m_connection->connectNow();
}

// Not modal in the blocking sense: the window's events go on meanwhile.
void frmMain::askPassword(const QString &storeError, std::function<void(const std::optional<QString> &)> answer)
{
    closePasswordPrompt();
    m_passwordPrompt = new QInputDialog(this);
    m_passwordPrompt->setObjectName(QStringLiteral("dlgPassword"));
    m_passwordPrompt->setWindowTitle(QStringLiteral("Password"));
    m_passwordPrompt->setLabelText(QStringLiteral("The secret store cannot be read (") + storeError
                                   + QStringLiteral(").\nPassword for this run only:"));
    m_passwordPrompt->setTextEchoMode(QLineEdit::Password);
    m_passwordPrompt->setAttribute(Qt::WA_DeleteOnClose);
    QInputDialog *prompt = m_passwordPrompt;
    connect(prompt, &QInputDialog::finished, this, [this, prompt, answer = std::move(answer)](int result) {
        const QString typed = prompt->textValue();
        if (m_passwordPrompt != prompt)
            return;  // taken back: the answer belongs to nobody
        m_passwordPrompt = nullptr;
        answer(result == QDialog::Accepted ? std::optional<QString>(typed) : std::nullopt);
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
    m_connection->disconnect();
}

void frmMain::endRun(std::function<void()> done)
{
    m_runEnd->end(std::move(done));
}

void frmMain::mnuDisconnectItem_Click()
{
    // Said at once, as the operator asked; the component's report of the
    // same closing, which may come later, is not said again.
    m_disconnectSaid = true;
    endSession();
    AddChat(rtbChat, QStringLiteral("BNET: Disconnected!"), kOrange, kLineEnd, kBlack);
}

// ---------------------------------------------------------------------------
// Connection status and logon
// ---------------------------------------------------------------------------

void frmMain::CleanSlate_ServerConnecting()
{
    m_disconnectSaid = false;
    AddChat(rtbChat, QStringLiteral("BNET: Connecting..."), kOrange, kLineEnd, kBlack);
}

void frmMain::CleanSlate_ServerConnected()
{
    AddChat(rtbChat, QStringLiteral("BNET: Connection Established!"), kOrange, kLineEnd, kBlack);
    tmrSend->start();  // every connection gets its greeting anew
}

void frmMain::CleanSlate_ServerDisconnected()
{
    if (!std::exchange(m_disconnectSaid, false))
        AddChat(rtbChat, QStringLiteral("BNET: Disconnected!"), kOrange, kLineEnd, kBlack);
    // Offline, the bot sees nobody and is in no channel: names left here
    // would be offered to the menu and to Tab completion as if they could
    // hear, and a channel name over them would say the bot is still there.
    lstChannel->clear();
    lblChannel->clear();
}

void frmMain::CleanSlate_ServerError(qint16 number, const QString &text)
{
    AddChat(rtbChat, QStringLiteral("BNET: Error") + QString::number(number) + QStringLiteral(" - ") + text, kOrange,
            kLineEnd, kBlack);
}

void frmMain::CleanSlate_LoggedOn(const QString &account, const QString &product)
{
    if (product.left(4) == QLatin1String("PXES"))
        AddChat(rtbChat, QStringLiteral("Logged on as ") + account + QStringLiteral(" (Client: StarCraft Brood War)."),
                kOrange, kLineEnd, kBlack);
    for (const QString &line : LogonChecks(m_files, SamplesPlace()))
        AddChat(rtbChat, line, kOrange, kLineEnd, kBlack);
}

void frmMain::tmrSend_Timer()
{
    TriviaState &state = m_trivia->state();
    state.MessageText = m_files.templateText(QStringLiteral("Connect"));
    if (!state.MessageText.isEmpty())
        BotSay(state.MessageText, LineOrigin::game().commanding(TemplateIsCommand(state.MessageText)));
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
    QString note;
    // A whisper can come from anywhere on the server: only listed users
    // command by whisper, whatever level the unlisted players of the
    // channel have there.
    if (m_files.isListed(sender))
        m_trivia->interpreter().ProcessCommand(sender, quint32(flags), text, 0, quint32(ping), Said::ByWhisper);
    else
        note = m_trivia->interpreter().NoteUnlisted(sender, text);
    AddChat(rtbChat, QStringLiteral("From ") + sender + QStringLiteral(": "), kYellow, text + kLineEnd, kLightGrey);
    if (!note.isEmpty())
        AddChat(rtbChat, note, kOrange, kLineEnd, kBlack);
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
