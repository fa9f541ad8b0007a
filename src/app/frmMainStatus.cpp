// The main window's status bar, fed from the connection component's events
// and the game, and the window's own place on the screen.
#include "frmMain.h"

#include "ChatConnection.h"
#include "ConnectionPolicy.h"
#include "TriviaGame.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace {
// Often enough that a count of whole seconds never lags visibly.
constexpr int kStatusRefreshMs = 250;
} // namespace

// Builds the labels and the refresh timer but leaves the timer stopped: a tick also reads the
// game, the connection policy and the menu items, so connectStatusFeed() starts it once those
// exist.
void frmMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbrMain"));
    bar->setSizeGripEnabled(true);
    lblConnectionStatus = new QLabel(bar);
    lblConnectionStatus->setObjectName(QStringLiteral("lblConnectionStatus"));
    lblGameStatus = new QLabel(bar);
    lblGameStatus->setObjectName(QStringLiteral("lblGameStatus"));
    // Names and set names come from outside: never read as markup.
    for (QLabel *label : {lblConnectionStatus, lblGameStatus}) {
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(4, 0, 4, 0);
    }
    bar->addWidget(lblConnectionStatus);
    // The stretch of 1 gives the game's label all the spare width, while the connection's label
    // keeps to the width of its text.
    bar->addWidget(lblGameStatus, 1);

    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(kStatusRefreshMs);
}

// Needs the status bar, the menus, tmrMain, the game and m_connection in place, as it connects to
// some of them and ends with a first refresh that reads the rest.
void frmMain::connectStatusFeed()
{
    using State = ConnectionStatus::State;
    ChatConnection *c = CleanSlate;
    // Records the state and redraws at once, without waiting for the next tick. The handlers below
    // hold copies of it, so it may capture nothing local to this function.
    auto become = [this](State state) {
        m_connectionStatus.state = state;
        tmrStatus_Timer();
    };
    connect(c, &ChatConnection::ServerConnecting, this, [become] { become(State::Connecting); });
    connect(c, &ChatConnection::ServerDisconnected, this, [become] { become(State::Offline); });
    // Only remembered here; the name shows with the next refresh. A disconnect does not clear it,
    // the next logon overwrites it.
    connect(c, &ChatConnection::LoggedOn, this, [this](const QString &account, const QString &) {
        m_connectionStatus.account = account;
    });
    // Online starts with a joined channel, not with the logon. The channel is stored first because
    // become() redraws immediately.
    connect(c, &ChatConnection::ChannelJoined, this, [this, become](const QString &channel, qint32, qint32) {
        m_connectionStatus.channel = channel;
        become(State::Online);
    });
    // The game moves on with its lines and the channel.
    connect(c, &ChatConnection::LineLeft, this, &frmMain::tmrStatus_Timer);
    connect(c, &ChatConnection::HomeChannelEntered, this, &frmMain::tmrStatus_Timer);
    connect(c, &ChatConnection::HomeChannelLeft, this, &frmMain::tmrStatus_Timer);
    connect(tmrMain, &QTimer::timeout, this, &frmMain::tmrStatus_Timer);
    connect(m_connection.get(), &ConnectionPolicy::stateChanged, this, &frmMain::tmrStatus_Timer);
    connect(&m_connection->presence(), &ChannelPresence::stateChanged, this, &frmMain::tmrStatus_Timer);
    connect(tmrStatus, &QTimer::timeout, this, &frmMain::tmrStatus_Timer);
    tmrStatus->start();
    tmrStatus_Timer();
}

// Lays the policy's and the presence's view over a copy of what the events recorded.
// m_connectionStatus itself stays untouched, so a derived state such as Reconnecting goes away by
// itself once the policy leaves Waiting.
ConnectionStatus frmMain::connectionStatus() const
{
    ConnectionStatus status = m_connectionStatus;
    switch (m_connection->state()) {
    case ConnectionPolicy::State::Waiting:
        // Between a failure and the next attempt the component is offline;
        // the wait is the policy's.
        status.state = ConnectionStatus::State::Reconnecting;
        // A wait already overrun counts as none: -40 ms left becomes 0.
        status.reconnectInMs = int(qMax<qint64>(0, m_connection->waitLeftMs()));
        break;
    case ConnectionPolicy::State::Connecting:
        // The password may still be on its way from the store.
        if (status.state == ConnectionStatus::State::Offline)
            status.state = ConnectionStatus::State::Connecting;
        break;
    // Here the state recorded from the component's events stands as it is.
    case ConnectionPolicy::State::Offline:
    case ConnectionPolicy::State::Online:
        break;
    }
    // Until a first logon has reported an account, the component's user name stands in.
    if (status.account.isEmpty())
        status.account = CleanSlate->Username();
    const ChannelPresence &presence = m_connection->presence();
    // Where the bot is matters only while it is online; in the other states these fields are left
    // as copied.
    if (status.state == ConnectionStatus::State::Online) {
        switch (presence.state()) {
        case ChannelPresence::State::Moved:
            status.away = ConnectionStatus::Away::Moved;
            break;
        case ChannelPresence::State::Refused:
            status.away = ConnectionStatus::Away::Refused;
            break;
        case ChannelPresence::State::Offline:
        case ChannelPresence::State::Home:
            break;
        }
        status.home = presence.homeChannel();
        status.reason = presence.reason();
        status.nextTryMs = int(presence.nextTryMs());
    }
    return status;
}

GameStatus frmMain::gameStatus() const
{
    GameStatus status;
    status.running = m_trivia->running();
    status.set = m_trivia->state().TriviaSet;
    status.question = m_trivia->state().QuestionNumber;
    status.nextLineInMs = m_trivia->nextStepInMs();
    status.waitingForPlayer = m_trivia->waitingForPlayer();
    return status;
}

// Takes each snapshot once, so that the labels and the menu items agree with each other.
// Disconnect stays enabled during a reconnect wait, since only Offline greys it, and the operator
// can thus call off the next attempt.
void frmMain::tmrStatus_Timer()
{
    const ConnectionStatus connectionNow = connectionStatus();
    const GameStatus gameNow = gameStatus();
    const QString connection = ConnectionStatusText(connectionNow);
    const QString game = GameStatusText(gameNow);
    // Ticks come four times a second; a label is written only when its text differs.
    if (lblConnectionStatus->text() != connection)
        lblConnectionStatus->setText(connection);
    if (lblGameStatus->text() != game)
        lblGameStatus->setText(game);
    // An item that can do nothing now is greyed, not left to say so after.
    mnuDisconnectItem->setEnabled(connectionNow.state != ConnectionStatus::State::Offline);
    mnuStopTrivia->setEnabled(gameNow.running);
    // A game can run with question number 0, meaning none is open: Stop is then enabled, while
    // this item and Show Answer are grey, the same test mnuShowAnswer_Click() makes.
    mnuSkipQuestion->setEnabled(gameNow.running && gameNow.question != 0);
    mnuShowAnswer->setEnabled(gameNow.running && gameNow.question != 0);
}

void frmMain::restoreWindowPlacement()
{
    const std::optional<WindowPlacement> placement = ReadWindowPlacement(m_files.configFile());
    if (!placement)
        return;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // The smallest size allowed takes the larger of each dimension: a hint of 260 x 240 gives 300
    // x 240. The geometry is set before the maximized state, so that leaving that state has a
    // normal size to return to.
    setGeometry(FitOnScreens(placement->geometry, screens, minimumSizeHint().expandedTo(QSize(300, 200))));
    if (placement->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void frmMain::saveWindowPlacement() const
{
    WindowPlacement placement;
    placement.maximized = isMaximized();
    // For a maximized window the size it would return to is kept, not the full screen's. If that
    // rectangle is not valid, nothing is written and the placement saved earlier remains.
    placement.geometry = placement.maximized ? normalGeometry() : geometry();
    if (placement.geometry.isValid())
        WriteWindowPlacement(placement, m_files.configFile());
}
