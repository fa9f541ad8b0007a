#include "frmMain.h"

#include "BotGameChannel.h"
#include "ChatColours.h"
#include "ChatRouting.h"
#include "ChatLogView.h"
#include "ChosenConnection.h"
#include "Credits.h"
#include "DataFiles.h"
#include "frmStartTrivia.h"
#include "frmChannel.h"
#include "frmProfile.h"
#include "frmScores.h"
#include "frmSettings.h"
#include "LeaderboardPublisher.h"
#include "modAddChat.h"
#include "modMaxMin.h"
#include "QuestionTimer.h"
#include "RunEnd.h"
#include "ConnectionPolicy.h"
#include "SecretStore.h"
#include "TriviaGame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QInputDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <cmath>

using namespace ChatColour;

namespace {

// A keyring that asks the operator something (unlock it, create one) keeps
// the bot waiting while its prompt is open on the desktop: the bot says so
// after a moment, and waits as long as a person takes to answer.
constexpr int kSecretStoreNoticeMs = 2000;
constexpr int kSecretStorePatienceMs = 180000;

// The channel user list. When the entry the operator chose goes away (its
// user left), nothing is chosen any more, as in a plain list box: the item
// view would pass the choice on to the neighbour, and the next Kick or Ban
// from the menu would land on whoever stood next in the list.
class ChannelListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        const int current = currentRow();
        if (current >= start && current <= end)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        QListWidget::rowsAboutToBeRemoved(parent, start, end);
    }
};

} // namespace

frmMain::frmMain(ChatConnection *bot, QWidget *parent, Scheduler *scheduler)
    : QMainWindow(parent),
      CleanSlate(bot ? bot : new ChosenConnection(this)),
      m_programDir(ProgramDirectory()),
      m_files(m_programDir),
      m_ownStore(std::make_unique<KeychainSecretStore>(kSecretStorePatienceMs, kSecretStoreNoticeMs)),
      m_store(m_ownStore.get())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Ostrand Brainwick v1.5 - By ") + kAuthorHandle);
    CleanSlate->setObjectName(QStringLiteral("CleanSlate"));

    createMenus();
    createControls();
    createStatusBar();

    // The client area is what lies between the menu bar and the status bar.
    resize(593, 434 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    centralWidget()->resize(593, 434);

    m_prompt = [this](const QString &message, const QString &title, const QStringList &proposals) {
        QInputDialog dialog(this);
        dialog.setObjectName(QStringLiteral("dlgPrompt"));
        dialog.setWindowTitle(title);
        dialog.setLabelText(message);
        dialog.setComboBoxItems(proposals);
        dialog.setComboBoxEditable(true);
        if (!proposals.isEmpty())
            dialog.setTextValue(proposals.first());
        return dialog.exec() == QDialog::Accepted ? std::optional<QString>(dialog.textValue()) : std::nullopt;
    };
    m_startPrompt = [this](const QStringList &sets, const QString &matchTo) -> std::optional<StartChoice> {
        frmStartTrivia dialog(sets, matchTo, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return StartChoice{dialog.set(), dialog.matchTo()};
    };
    m_questionTimer = std::make_unique<QTimerQuestionTimer>(tmrMain);
    m_gameChannel = std::make_unique<BotGameChannel>(*CleanSlate);
    m_trivia = std::make_unique<TriviaGame>(
        m_files, *m_questionTimer, *m_gameChannel,
        [this](const QString &first, quint32 firstColour, const QString &second, quint32 secondColour) {
            AddChat(rtbChat, first, firstColour, second, secondColour);
        },
        [] { return QRandomGenerator::global()->generateDouble(); });
    connect(tmrMain, &QTimer::timeout, this, [this] { m_trivia->tick(); });
    m_scoresFeed = std::make_unique<GameWrites>([this] {
        if (m_scoresWindow)
            m_scoresWindow->refresh();
    });
    m_trivia->addListener(m_scoresFeed.get());
    connect(tmrSend, &QTimer::timeout, this, &frmMain::tmrSend_Timer);
    connectComponent();
    createConnectionPolicy(scheduler);
    setSecretStore(m_store);
    connectStatusFeed();
    createPublisher();

    m_channelWindow = new frmChannel(*CleanSlate, m_files, txtSend, this);
    m_channelWindow->setNameSource([this] {
        // The selected entry, not the current one: the list may move its
        // current entry by itself (keyboard focus), never its selection.
        const QList<QListWidgetItem *> selected = lstChannel->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text();
    });
    m_profileViewer = new ProfileViewer(this);
    connect(CleanSlate, &ChatConnection::ProfileData, m_profileViewer, &ProfileViewer::ProfileData);
    connect(m_channelWindow, &frmChannel::profileRequested, m_profileViewer, &ProfileViewer::expect);
    connect(m_channelWindow, &frmChannel::scoreSet, this, [this] {
        if (m_scoresWindow)
            m_scoresWindow->refresh();
    });

    ArrangeControls();
    modMaxMin::HookWindow(this);
    AddChat(rtbChat, QStringLiteral("Brainwick engaged."), kCyan, QStringLiteral("\r\n"), kBlack);
}

frmMain::~frmMain()
{
    delete m_scoresWindow.data();  // its own window, owned here all the same
    modMaxMin::UnhookWindow(this);
    // The component goes down with the window and may report its closing
    // socket on the way; no handler of a window being torn down may run.
    QObject::disconnect(CleanSlate, nullptr, this, nullptr);
    if (CleanSlate->parent() == this)
        CleanSlate->blockSignals(true);
}

void frmMain::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    rtbChat = new ChatLogView(client);
    rtbChat->setObjectName(QStringLiteral("rtbChat"));
    rtbChat->setTabChangesFocus(true);
    rtbChat->setGeometry(0, 0, 387, 249);

    txtSend = new QLineEdit(client);
    txtSend->setObjectName(QStringLiteral("txtSend"));
    QPalette inputPalette = txtSend->palette();
    inputPalette.setColor(QPalette::Base, Qt::black);
    inputPalette.setColor(QPalette::Text, Qt::white);
    txtSend->setPalette(inputPalette);
    txtSend->setGeometry(0, 248, 379, 20);

    btnSend = new QPushButton(QStringLiteral("&Send"), client);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setAutoDefault(false);
    btnSend->setDefault(false);
    btnSend->setGeometry(384, 248, 57, 20);
    connect(btnSend, &QPushButton::clicked, this, &frmMain::btnSend_Click);

    lblChannel = new QLabel(client);
    lblChannel->setObjectName(QStringLiteral("lblChannel"));
    lblChannel->setGeometry(392, 1, 145, 17);

    lstChannel = new ChannelListBox(client);
    lstChannel->setObjectName(QStringLiteral("lstChannel"));
    lstChannel->setSortingEnabled(false);
    lstChannel->setContextMenuPolicy(Qt::PreventContextMenu);
    lstChannel->setGeometry(392, 24, 145, 212);

    txtINVIS = new QLineEdit(client);
    txtINVIS->setObjectName(QStringLiteral("txtINVIS"));
    txtINVIS->setFocusPolicy(Qt::NoFocus);
    txtINVIS->hide();

    tmrSend = new QTimer(this);
    tmrSend->setObjectName(QStringLiteral("tmrSend"));
    tmrSend->setInterval(2000);
    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));

    setTabOrder(rtbChat, txtSend);
    setTabOrder(txtSend, btnSend);
    setTabOrder(btnSend, lstChannel);

    client->installEventFilter(this);
    txtSend->installEventFilter(this);
    lstChannel->viewport()->installEventFilter(this);
}

void frmMain::createMenus()
{
    auto item = [this](QMenu *menu, const char *name, const QString &caption, void (frmMain::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    auto menu = [this](const char *name, const QString &caption) {
        QMenu *m = menuBar()->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };

    mnuMain = menu("mnuMain", QStringLiteral("&Main"));
    mnuConnectItem = item(mnuMain, "mnuConnectItem", QStringLiteral("&Connect"), &frmMain::mnuConnectItem_Click);
    mnuDisconnectItem = item(mnuMain, "mnuDisconnectItem", QStringLiteral("&Disconnect"), &frmMain::mnuDisconnectItem_Click);
    mnuMainLine1 = mnuMain->addSeparator();
    mnuMainLine1->setObjectName(QStringLiteral("mnuMainLine1"));
    mnuExitItem = item(mnuMain, "mnuExitItem", QStringLiteral("E&xit"), &frmMain::mnuExitItem_Click);

    mnuBotSettings = menu("mnuBotSettings", QStringLiteral("&Bot Settings"));
    mnuBotSettingsItem = item(mnuBotSettings, "mnuBotSettingsItem", QStringLiteral("Bot &Settings"), &frmMain::mnuBotSettingsItem_Click);
    mnuMessage = item(mnuBotSettings, "mnuMessage", QStringLiteral("&Message Editor"), &frmMain::mnuMessage_Click);

    mnuTriviaSession = menu("mnuTriviaSession", QStringLiteral("&Trivia Session"));
    mnuStartTrivia = item(mnuTriviaSession, "mnuStartTrivia", QStringLiteral("&Start Trivia"), &frmMain::mnuStartTrivia_Click);
    mnuStopTrivia = item(mnuTriviaSession, "mnuStopTrivia", QStringLiteral("Sto&p Trivia"), &frmMain::mnuStopTrivia_Click);
    mnuTriviaLine1 = mnuTriviaSession->addSeparator();
    mnuTriviaLine1->setObjectName(QStringLiteral("mnuTriviaLine1"));
    mnuSkipQuestion = item(mnuTriviaSession, "mnuSkipQuestion", QStringLiteral("S&kip Question"), &frmMain::mnuSkipQuestion_Click);
    mnuShowAnswer = item(mnuTriviaSession, "mnuShowAnswer", QStringLiteral("Show &Answer"), &frmMain::mnuShowAnswer_Click);
    mnuTriviaLine2 = mnuTriviaSession->addSeparator();
    mnuTriviaLine2->setObjectName(QStringLiteral("mnuTriviaLine2"));
    mnuScores = item(mnuTriviaSession, "mnuScores", QStringLiteral("S&cores\u2026"), &frmMain::mnuScores_Click);

    // What the items can do is looked at again as each menu opens.
    for (QMenu *m : {mnuMain, mnuTriviaSession})
        connect(m, &QMenu::aboutToShow, this, &frmMain::tmrStatus_Timer);

    mnuHelp = menu("mnuHelp", QStringLiteral("&Help"));
    mnuReadme = item(mnuHelp, "mnuReadme", QStringLiteral("&Readme"), &frmMain::mnuReadme_Click);
    mnuAbout = item(mnuHelp, "mnuAbout", QStringLiteral("&About"), &frmMain::mnuAbout_Click);
}

void frmMain::createPublisher()
{
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    LeaderboardPublisher::Hooks hooks;
    hooks.clockMs = [steady] { return steady->elapsed(); };
    hooks.report = [this](const QString &why) { AddChat(rtbChat, why, kOrange, QStringLiteral("\r\n"), kBlack); };
    m_publisher = std::make_unique<LeaderboardPublisher>(m_files, hooks);
    tmrWeb = new QTimer(this);
    tmrWeb->setObjectName(QStringLiteral("tmrWeb"));
    tmrWeb->setInterval(1000);
    connect(tmrWeb, &QTimer::timeout, this, [this] { m_publisher->check(); });
    tmrWeb->start();
}

void frmMain::setProgramDirectory(const QString &dir)
{
    m_programDir = dir;
    m_files = DataFiles(dir);
}

void frmMain::setSecretStore(SecretStore *store)
{
    m_store = store ? store : m_ownStore.get();
    m_connection->setSecretStore(*m_store);
    m_store->setLateReport(this, [this](const QString &text) {
        AddChat(rtbChat, text, kOrange, QStringLiteral("\r\n"), kBlack);
        if (m_settingsWindow)
            m_settingsWindow->storeAnswered(text);
    });
    m_store->setWaitNotice(this, [this](const QString &text) {
        AddChat(rtbChat, text, kOrange, QStringLiteral("\r\n"), kBlack);
    });
}


void frmMain::mnuExitItem_Click()
{
    close();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    modMaxMin::UnhookWindow(this);
    // The window goes at once; the program once a running game has said
    // its Stop line, which a closed window would cut off.
    event->ignore();
    hide();
    endRun([] { QCoreApplication::quit(); });
}

// ---------------------------------------------------------------------------
// Console input
// ---------------------------------------------------------------------------

void frmMain::btnSend_Click()
{
    if (!CleanSlate->Connected())
        return;
    const QString text = txtSend->text();
    AddChat(rtbChat, CleanSlate->Username() + QStringLiteral(": "), kCyan, text + QStringLiteral("\r\n"), kWhite);
    CleanSlate->Send(text);
    txtSend->clear();
    m_history.add(text);
    m_completer.reset();
}

bool frmMain::txtSend_KeyDown(int key)
{
    if (key != Qt::Key_Tab)
        m_completer.reset();
    switch (key) {
    case Qt::Key_Up:
        txtSend->setText(m_history.older(txtSend->text()));
        return true;
    case Qt::Key_Down:
        txtSend->setText(m_history.newer(txtSend->text()));
        return true;
    case Qt::Key_Escape:
        txtSend->clear();
        m_history.reset();
        return true;
    case Qt::Key_Tab: {
        // On an empty line Tab moves on to the next control, as it always did.
        if (txtSend->text().isEmpty())
            return false;
        QStringList names;
        for (int i = 0; i < lstChannel->count(); ++i)
            names << lstChannel->item(i)->text();
        NameCompleter::Result completed;
        if (m_completer.complete(txtSend->text(), txtSend->cursorPosition(), names, &completed)) {
            txtSend->setText(completed.text);
            txtSend->setCursorPosition(completed.cursor);
        }
        return true;
    }
    default:
        return false;
    }
}

void frmMain::txtSend_KeyPress(int KeyAscii)
{
    if (KeyAscii == 13)
        btnSend_Click();
}

// ---------------------------------------------------------------------------
// User list
// ---------------------------------------------------------------------------

QMenu *frmMain::channelMenu() const
{
    return m_channelWindow->mnuChannel;
}

// The menu acts on the entry under the pointer, whatever was chosen before;
// below the last entry there is none and no menu opens.
void frmMain::lstChannel_MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (Button != Qt::RightButton)
        return;
    QListWidgetItem *pointed = lstChannel->itemAt(X, Y);
    if (!pointed || pointed->text().isEmpty())
        return;
    lstChannel->setCurrentItem(pointed);
    channelMenu()->exec(lstChannel->viewport()->mapToGlobal(QPoint(X, Y)));
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        ArrangeControls();
    } else if (watched == txtSend && event->type() == QEvent::KeyPress) {
        // Enter sends; every key, Enter included, still reaches the line edit.
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers chord = key->modifiers() & ~Qt::KeypadModifier;
        if (chord == Qt::NoModifier && txtSend_KeyDown(key->key()))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            txtSend_KeyPress(13);
        else if (!key->text().isEmpty())
            txtSend_KeyPress(key->text().at(0).unicode());
    } else if (watched == lstChannel->viewport()
               && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
                   || event->type() == QEvent::MouseButtonRelease)) {
        // Only a mouse event may be treated as one: the viewport gets paint,
        // resize and hover events here too.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The right button chooses the entry it is pressed on, so the
        // operator sees whom the menu will act on; the item view's own
        // handling (drag, clearing the choice on empty space) is kept out.
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            && mouse->button() == Qt::RightButton) {
            if (QListWidgetItem *pointed = lstChannel->itemAt(mouse->position().toPoint()))
                lstChannel->setCurrentItem(pointed);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = mouse->position().toPoint();
            lstChannel_MouseUp(mouse->button(), mouse->modifiers(), at.x(), at.y());
            if (mouse->button() == Qt::RightButton)
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

void frmMain::ArrangeControls()
{
    ArrangeControls(centralWidget()->size());
}

// Each step reads what the steps before it set. A step that would give a
// negative size is skipped and the rest still run, so a minimised window
// keeps its last arrangement and a restore puts everything back.
void frmMain::ArrangeControls(const QSize &clientArea)
{
    const float SW = float(clientArea.width());
    const float SH = float(clientArea.height());

    auto setLeft = [](QWidget *w, float v) { w->move(int(std::lround(v)), w->y()); };
    auto setTop = [](QWidget *w, float v) { w->move(w->x(), int(std::lround(v))); };
    auto setWidth = [](QWidget *w, float v) {
        if (std::isfinite(v) && v >= 0.0f)
            w->resize(int(std::lround(v)), w->height());
    };
    auto setHeight = [](QWidget *w, float v) {
        if (std::isfinite(v) && v >= 0.0f)
            w->resize(w->width(), int(std::lround(v)));
    };

    setLeft(rtbChat, 1.0f);
    setTop(rtbChat, 1.0f);
    setHeight(rtbChat, SH - float(txtSend->height()) - 2.0f);
    setWidth(rtbChat, SW - float(lstChannel->width()) - 3.0f);
    setLeft(lblChannel, float(rtbChat->width()) + 1.0f);
    setLeft(lstChannel, float(rtbChat->width()) + 1.0f);
    setTop(lstChannel, float(lblChannel->height()) + 1.0f);
    setHeight(lstChannel, SH - float(lblChannel->height()) - float(btnSend->height()) - 1.0f);
    setLeft(txtSend, 1.0f);
    setTop(txtSend, float(rtbChat->height()) + 1.0f);
    setWidth(txtSend, SW - float(btnSend->width()) - 3.0f);
    setLeft(btnSend, float(txtSend->width()) + 1.0f);
    // One pixel above the input line's top.
    setTop(btnSend, float(rtbChat->height()));
}
