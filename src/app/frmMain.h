#pragma once
// The operator's console and the program's one long-lived window: chat log,
// channel name and user list, input line, menus, and the objects that live
// for the whole run (connection component, timers).
#include "ConsoleInput.h"
#include "ConsoleStatus.h"
#include "DataFiles.h"
#include "LineOrigin.h"
#include "UrlOpener.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class BotGameChannel;
class ChatRouting;
class RunEnd;
class ChatLogView;
class ChatConnection;
class QAction;
class QInputDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QTimerQuestionTimer;
class ConnectionPolicy;
class LeaderboardPublisher;
class Scheduler;
class ProfileViewer;
class frmChannel;
class SecretStore;
class TriviaGame;
class frmScores;
class frmSettings;
class GameWrites;

class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Without `bot` the window creates and owns the real connection component;
    // a given one stays owned by the caller. The waits of the connection
    // policy run on `scheduler` (not owned), or on the event loop's timers.
    explicit frmMain(ChatConnection *bot = nullptr, QWidget *parent = nullptr, Scheduler *scheduler = nullptr);
    ~frmMain() override;

    // --- Controls ---
    ChatLogView *rtbChat = nullptr;
    QLineEdit *txtSend = nullptr;
    QPushButton *btnSend = nullptr;
    QLabel *lblChannel = nullptr;
    QListWidget *lstChannel = nullptr;
    QLineEdit *txtINVIS = nullptr;   // never shown
    QTimer *tmrSend = nullptr;       // 2000 ms, stopped
    QTimer *tmrMain = nullptr;       // stopped
    QTimer *tmrStatus = nullptr;     // keeps the status bar's waits counting down
    QTimer *tmrWeb = nullptr;        // looks whether the leaderboard page is due
    QLabel *lblConnectionStatus = nullptr;  // in the status bar
    QLabel *lblGameStatus = nullptr;
    ChatConnection *CleanSlate = nullptr;

    // --- Menus ---
    QMenu *mnuMain = nullptr;
    QAction *mnuConnectItem = nullptr;
    QAction *mnuDisconnectItem = nullptr;
    QAction *mnuMainLine1 = nullptr;
    QAction *mnuExitItem = nullptr;
    QMenu *mnuBotSettings = nullptr;
    QAction *mnuBotSettingsItem = nullptr;
    QAction *mnuMessage = nullptr;
    QMenu *mnuTriviaSession = nullptr;
    QAction *mnuStartTrivia = nullptr;
    QAction *mnuStopTrivia = nullptr;
    QAction *mnuTriviaLine1 = nullptr;
    QAction *mnuSkipQuestion = nullptr;
    QAction *mnuShowAnswer = nullptr;
    QAction *mnuTriviaLine2 = nullptr;
    QAction *mnuScores = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuReadme = nullptr;
    QAction *mnuAbout = nullptr;

    // --- Menu handlers ---
    void mnuConnectItem_Click();
    void mnuDisconnectItem_Click();
    void mnuExitItem_Click();
    void mnuBotSettingsItem_Click();
    void mnuMessage_Click();
    void mnuStartTrivia_Click();
    void mnuStopTrivia_Click();
    void mnuSkipQuestion_Click();
    void mnuShowAnswer_Click();
    void mnuScores_Click();
    void mnuReadme_Click();
    void mnuAbout_Click();

    // --- Control handlers ---
    void btnSend_Click();
    void txtSend_KeyPress(int KeyAscii);
    // Up, Down, Escape and Tab in the input line; true when the key was used.
    bool txtSend_KeyDown(int key);
    // x, y in the list's viewport.
    void lstChannel_MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // Places the controls for the current client area; run on load and on
    // every resize.
    void ArrangeControls();
    // The same for a client area of the given size (a minimised window has 0 x 0).
    void ArrangeControls(const QSize &clientArea);

    // The menu a right-click on a user pops up (the channel user menu of
    // channelWindow()).
    QMenu *channelMenu() const;

    // Folder of readme.txt and the data files; the executable's folder
    // unless replaced.
    QString programDirectory() const { return m_programDir; }
    void setProgramDirectory(const QString &dir);
    const DataFiles &files() const { return m_files; }

    // Where the account password is kept; the desktop's secret store unless
    // replaced (not owned).
    SecretStore &secretStore() const { return *m_store; }
    void setSecretStore(SecretStore *store);

    // A password given at start (--password-file): used at every Connect in
    // place of the store's. Kept in memory only. `file` is how the log names
    // where it came from.
    void setPasswordFromFile(const QString &password, const QString &file);

    // With no window (--headless) nobody can be asked for a password: a
    // Connect that finds none says so in the log and gives up.
    void setHeadless(bool headless);

    // The prompt a Connect opens on a desktop whose secret store cannot be
    // read; nullptr while none is open.
    QInputDialog *passwordPrompt() const { return m_passwordPrompt; }

    // The modal text prompt: message, title, the texts to offer (the first
    // one proposed; any other text can be typed); nothing when cancelled.
    // Replaceable so tests need no modal loop.
    using PromptFunction = std::function<std::optional<QString>(const QString &message, const QString &title,
                                                                const QStringList &proposals)>;
    // A text prompt set here also asks Start Trivia's set, and plays no match.
    void setPrompt(PromptFunction prompt);

    // Start Trivia's prompt: the set, offered as startTriviaProposals()
    // says, and in a field of the same dialog the match's N, empty for no
    // match (`matchTo` proposed); nothing when cancelled.
    struct StartChoice
    {
        QString set;
        QString matchTo;
    };
    using StartPromptFunction =
        std::function<std::optional<StartChoice>(const QStringList &sets, const QString &matchTo)>;
    void setStartPrompt(StartPromptFunction prompt) { m_startPrompt = std::move(prompt); }

    // What Start Trivia offers: the sets in questions/, the last one played
    // first (or "trivia" before any, as long as it is there).
    QStringList startTriviaProposals() const;

    // The window's size and place from config.ini, fitted to the screens of
    // this start, and back into config.ini. Only the program itself uses
    // them: a window made for a moment keeps its design size.
    void restoreWindowPlacement();
    void saveWindowPlacement() const;

    // Recomputes both texts of the status bar.
    void tmrStatus_Timer();
    ConnectionStatus connectionStatus() const;
    GameStatus gameStatus() const;

    // The hidden window that carries the channel user menu, and the
    // viewer that shows profile answers.
    frmChannel *channelWindow() const { return m_channelWindow; }
    ProfileViewer *profileViewer() const { return m_profileViewer; }

    // The trivia game with its state fields (QuestionNumber, QuestionPhase...),
    // driven by tmrMain.
    TriviaGame &trivia() const { return *m_trivia; }
    // The Scores window while it is open; it does not hold up the console.
    frmScores *scoresWindow() const;

    // When to connect, and again after what; where the password comes from.
    ConnectionPolicy &connectionPolicy() const { return *m_connection; }

    // Ends the session from outside (a signal, a refusal in a headless run):
    // no more reconnecting, and a proper goodbye to the server.
    void endSession();
    // The program ends (a signal, the window closed): a running game says
    // its Stop line and is kept for the next start ([Game] Resume=yes); the
    // bot logs off once the server has read that line, or after RunEnd's
    // waits at most, and then `done` runs. Asked again
    // meanwhile, it ends at once.
    void endRun(std::function<void()> done);

    // --- Connection and channel events the window shows itself ---
    void CleanSlate_ServerConnected();
    void CleanSlate_ServerDisconnected();
    void CleanSlate_ChannelJoined(const QString &channel);
    void CleanSlate_UserInChannel(const QString &name);
    void CleanSlate_UserJoined(const QString &name);
    void CleanSlate_UserLeft(const QString &name);

    // The greeting, two seconds after each connection.
    void tmrSend_Timer();

    // A line the bot says on its own (the greeting, "/ban" of a marked
    // user): queued by its origin, and shown in the log like the operator's
    // own lines when it leaves. The game's lines and command replies take
    // the same road through the game's channel.
    void BotSay(const QString &text, const LineOrigin &origin);

    // What opens the readme and, in the About box, the web address.
    void setUrlOpener(UrlOpener openUrl) { m_openUrl = std::move(openUrl); }
    // What opens the readme; where it fails, the program shows the readme
    // in a window of its own.
    void setDocumentOpener(DocumentOpener openDocument) { m_openDocument = std::move(openDocument); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenus();
    void createStatusBar();
    void createPublisher();
    // Follows the component's events for the status bar.
    void connectStatusFeed();

    void connectComponent();

    void createConnectionPolicy(Scheduler *scheduler);
    // Asks for a password for this run, on a desktop whose store cannot be read.
    void askPassword(const QString &storeError, std::function<void(const std::optional<QString> &)> answer);
    void closePasswordPrompt();

    QString m_programDir;
    DataFiles m_files;
    UrlOpener m_openUrl = DesktopUrlOpener();
    DocumentOpener m_openDocument = DesktopDocumentOpener();
    std::unique_ptr<SecretStore> m_ownStore;
    SecretStore *m_store = nullptr;
    PromptFunction m_prompt;
    StartPromptFunction m_startPrompt;
    QInputDialog *m_passwordPrompt = nullptr;
    std::unique_ptr<QTimerQuestionTimer> m_questionTimer;
    std::unique_ptr<BotGameChannel> m_gameChannel;
    std::unique_ptr<TriviaGame> m_trivia;
    std::unique_ptr<GameWrites> m_scoresFeed;
    QPointer<frmScores> m_scoresWindow;
    frmSettings *m_settingsWindow = nullptr;  // while Bot Settings is open
    std::unique_ptr<Scheduler> m_ownScheduler;
    std::unique_ptr<ConnectionPolicy> m_connection;
    // The log's and the game's side of the component's events, and the end
    // of the run.
    std::unique_ptr<ChatRouting> m_routing;
    std::unique_ptr<RunEnd> m_runEnd;
    std::unique_ptr<LeaderboardPublisher> m_publisher;
    ConnectionStatus m_connectionStatus;
    InputHistory m_history;
    NameCompleter m_completer;
    frmChannel *m_channelWindow = nullptr;
    ProfileViewer *m_profileViewer = nullptr;
};
