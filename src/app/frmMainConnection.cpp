// The main window's side of the connection: the connect and disconnect
// routines, the greeting, and the handlers of the component's events that
// keep the channel label and the user list (ChatRouting keeps the log and
// feeds the game).
#include "frmMain.h"

#include "ChatRouting.h"
#include "ChatConnection.h"
#include "ConnectionPolicy.h"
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

void frmMain::connectComponent()
{
    // The log and the game first: the user list and the label follow what
    // they were told.
    m_routing = std::make_unique<ChatRouting>(
        *CleanSlate, *m_trivia, m_files, [this](const QString &first, quint32 firstColour, const QString &second,
                                                quint32 secondColour) {
            AddChat(rtbChat, first, firstColour, second, secondColour);
        });
    ChatConnection *c = CleanSlate;
    connect(c, &ChatConnection::ServerConnected, this, &frmMain::CleanSlate_ServerConnected);
    connect(c, &ChatConnection::ServerDisconnected, this, &frmMain::CleanSlate_ServerDisconnected);
    connect(c, &ChatConnection::ChannelJoined, this, &frmMain::CleanSlate_ChannelJoined);
    connect(c, &ChatConnection::UserInChannel, this, &frmMain::CleanSlate_UserInChannel);
    connect(c, &ChatConnection::UserJoined, this, &frmMain::CleanSlate_UserJoined);
    connect(c, &ChatConnection::UserLeft, this, &frmMain::CleanSlate_UserLeft);
}

void frmMain::BotSay(const QString &text, const LineOrigin &origin)
{
    CleanSlate->SendFrom(text, origin);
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
    m_routing->follow(*m_connection);
    m_runEnd = std::make_unique<RunEnd>(*m_trivia, *CleanSlate, *scheduler, [this] { endSession(); });
    setHeadless(false);
}

void frmMain::setHeadless(bool headless)
{
    if (headless) {
        // Two empty functions replace whatever pair was set before, so the policy has nothing to
        // call for a password.
        m_connection->setPasswordPrompt({}, {});
        return;
    }
    // The two functions belong together: the first opens the prompt and passes on the policy's
    // callback, the second lets the policy take the prompt back while it is still open. In that
    // case the callback is not called.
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
    m_passwordPrompt->setLabelText(storeError + QStringLiteral("\nPassword for this run only:"));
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
    // The member is emptied before close(), because closing emits finished while close() is still
    // running. The handler then finds a different pointer and returns; in the other order a prompt
    // taken back would report itself as cancelled.
    if (QInputDialog *prompt = std::exchange(m_passwordPrompt, nullptr))
        prompt->close();
}

// Goes through the policy and not straight to the component, because the policy is what would
// otherwise connect again.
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
    m_routing->disconnectSaid();
    endSession();
    m_routing->note(QStringLiteral("BNET: Disconnected!"));
}

// ---------------------------------------------------------------------------
// The greeting and the user list
// ---------------------------------------------------------------------------

void frmMain::CleanSlate_ServerConnected()
{
    tmrSend->start();  // every connection gets its greeting anew
}

void frmMain::CleanSlate_ServerDisconnected()
{
    // Offline, the bot sees nobody and is in no channel: names left here
    // would be offered to the menu and to Tab completion as if they could
    // hear, and a channel name over them would say the bot is still there.
    lstChannel->clear();
    lblChannel->clear();
}

void frmMain::tmrSend_Timer()
{
    TriviaState &state = m_trivia->state();
    state.MessageText = m_files.templateText(QStringLiteral("Connect"));
    if (!state.MessageText.isEmpty())
        BotSay(state.MessageText, LineOrigin::game().commanding(TemplateIsCommand(state.MessageText)));
    tmrSend->stop();
}

void frmMain::CleanSlate_ChannelJoined(const QString &channel)
{
    lstChannel->clear();
    lblChannel->setText(channel);
}

void frmMain::CleanSlate_UserInChannel(const QString &name)
{
    lstChannel->addItem(name);
}

void frmMain::CleanSlate_UserJoined(const QString &name)
{
    lstChannel->addItem(name);
}

void frmMain::CleanSlate_UserLeft(const QString &name)
{
    // Every entry of that name goes, the first one of the list included.
    for (int i = lstChannel->count() - 1; i >= 0; --i)
        if (lstChannel->item(i)->text() == name)
            delete lstChannel->takeItem(i);
}
