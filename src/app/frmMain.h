#pragma once
// The operator's console and the program's one long-lived window: chat log,
// channel name and user list, input line, menus, and the objects that live
// for the whole run (connection component, timers).
#include "UrlOpener.h"

#include <QMainWindow>

class ChatLogView;
class CleanSlateBot;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Without `bot` the window creates and owns the real connection component;
    // a given one stays owned by the caller.
    explicit frmMain(CleanSlateBot *bot = nullptr, QWidget *parent = nullptr);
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
    CleanSlateBot *CleanSlate = nullptr;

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
    void mnuReadme_Click();
    void mnuAbout_Click();

    // --- Control handlers ---
    void btnSend_Click();
    void txtSend_KeyPress(int KeyAscii);
    // x, y in the list's viewport.
    void lstChannel_MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // Places the controls for the current client area; run on load and on
    // every resize.
    void ArrangeControls();
    // The same for a client area of the given size (a minimised window has 0 x 0).
    void ArrangeControls(const QSize &clientArea);

    // The menu a right-click on a selected user pops up. The window starts
    // with an empty one; setChannelMenu puts the real one in (not owned).
    QMenu *channelMenu() const;
    void setChannelMenu(QMenu *menu);

    // Folder of readme.txt and the data files; the executable's folder
    // unless replaced.
    QString programDirectory() const { return m_programDir; }
    void setProgramDirectory(const QString &dir) { m_programDir = dir; }

    // What opens the readme and, in the About box, the web address.
    void setUrlOpener(UrlOpener openUrl) { m_openUrl = std::move(openUrl); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenus();

    QMenu *m_standInChannelMenu = nullptr;
    QMenu *m_channelMenu = nullptr;
    QString m_programDir;
    UrlOpener m_openUrl = DesktopUrlOpener();
};
