// The menu items' handlers: the settings dialogs, the trivia session, the
// Scores window and the help.
#include "frmMain.h"
#include "ChatColours.h"
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "Match.h"
#include "TriviaGame.h"
#include "frmAbout.h"
#include "frmReadme.h"
#include "frmMessage.h"
#include "frmScores.h"
#include "frmSettings.h"
#include "frmStartTrivia.h"
#include "modAddChat.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

using namespace ChatColour;
// ---------------------------------------------------------------------------
// Settings dialogs
// ---------------------------------------------------------------------------

void frmMain::mnuBotSettingsItem_Click()
{
    frmSettings dialog(*m_store, m_files, this);
    m_settingsWindow = &dialog;
    dialog.exec();
    m_settingsWindow = nullptr;
    // A password the store could not keep still serves until the program
    // ends; one the store took replaces any typed before.
    if (const std::optional<QString> unstored = dialog.unstoredPassword())
        m_connection->setTypedPassword(unstored);
    else if (dialog.passwordStored())
        m_connection->setTypedPassword(std::nullopt);
}

void frmMain::mnuMessage_Click()
{
    frmMessage dialog(m_files, this);
    dialog.exec();
}

frmScores *frmMain::scoresWindow() const
{
    return m_scoresWindow.data();
}

void frmMain::mnuScores_Click()
{
    // One window, not modal: the operator keeps using the console, the menus
    // and the user menu while watching the game in it.
    if (m_scoresWindow) {
        m_scoresWindow->showNormal();
        m_scoresWindow->raise();
        m_scoresWindow->activateWindow();
        return;
    }
    // No parent: a window with one is kept above it by the window manager,
    // and this one would cover the console whenever the console has focus.
    auto *window = new frmScores(m_files);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &frmScores::note, this,
            [this](const QString &text) { AddChat(rtbChat, text, kOrange, QStringLiteral("\r\n"), kBlack); });
    // The game writes the score table and the statistics as it goes; the
    // window looks whether they changed each time.
    m_scoresWindow = window;
    // Beside the console where the screen has room, so neither hides the other.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const QRect console = frameGeometry();
    if (screen.isValid() && console.right() + window->width() < screen.right())
        window->move(console.right() + 1, console.top());
    window->show();
}

// ---------------------------------------------------------------------------
// Trivia
// ---------------------------------------------------------------------------

void frmMain::setPrompt(PromptFunction prompt)
{
    m_prompt = std::move(prompt);
    m_startPrompt = [this](const QStringList &sets, const QString &) -> std::optional<StartChoice> {
        const std::optional<QString> set =
            m_prompt(QStringLiteral("Question set:"), QStringLiteral("Start Trivia"), sets);
        if (!set)
            return std::nullopt;
        return StartChoice{*set, QString()};
    };
}

void frmMain::mnuStartTrivia_Click()
{
    // [Game] MatchTo is what a start without N plays: the field proposes it.
    const QString configured = m_files.matchToSetting();
    const std::optional<StartChoice> choice =
        m_startPrompt(startTriviaProposals(), Match::parseTarget(configured) ? configured : QString());
    if (choice)
        m_trivia->startFromMenu(choice->set, choice->matchTo);
    tmrStatus_Timer();
}

QStringList frmMain::startTriviaProposals() const
{
    QStringList sets = m_files.questionSetNames();
    const QString legacy = QStringLiteral("trivia");
    QString first;
    for (const QString &candidate : {m_trivia->state().TriviaSet, legacy})
        if (first.isEmpty() && sets.contains(candidate))
            first = candidate;
    if (first.isEmpty())
        first = sets.isEmpty() ? legacy : sets.first();
    sets.removeAll(first);
    sets.prepend(first);
    return sets;
}

void frmMain::mnuStopTrivia_Click()
{
    m_trivia->StopTrivia();
    tmrStatus_Timer();
}

void frmMain::mnuSkipQuestion_Click()
{
    if (!m_trivia->skipQuestion())
        AddChat(rtbChat, QStringLiteral("No question is open."), kLightGrey, QStringLiteral("\r\n"), kBlack);
    tmrStatus_Timer();
}

// For the operator's eyes only: nothing of it goes to the channel.
void frmMain::mnuShowAnswer_Click()
{
    const TriviaState &state = m_trivia->state();
    if (!m_trivia->running() || state.QuestionNumber == 0) {
        AddChat(rtbChat, QStringLiteral("No question is open."), kLightGrey, QStringLiteral("\r\n"), kBlack);
        return;
    }
    // The answer the answer test compares with: read from the set now.
    AddChat(rtbChat, QStringLiteral("Answer to question %1: ").arg(state.QuestionNumber), kLightGrey,
            m_files.answer(state.TriviaSet, state.QuestionNumber) + QStringLiteral("\r\n"), kWhite);
}

// ---------------------------------------------------------------------------
void frmMain::mnuReadme_Click()
{
    const QString path = m_programDir + QStringLiteral("/readme.txt");
    const QFileInfo file(path);
    if (file.isFile() && !file.isHidden()) {
        // No program for text files, no desktop at all, or a handler that
        // failed: the program shows the file itself, in a window that leaves
        // the console free.
        const QString shown = file.absoluteFilePath();
        const QPointer<frmMain> self(this);
        auto showHere = [self, shown](bool opened) {
            if (opened || !self)
                return;
            auto *readme = new frmReadme(shown, self);
            readme->setAttribute(Qt::WA_DeleteOnClose);
            readme->show();
        };
        if (m_openDocument)
            m_openDocument(QUrl::fromLocalFile(path), showHere);
        else
            showHere(false);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Error"),
                         QStringLiteral("Error loading readme.txt.") + QLatin1Char('\n')
                             + QStringLiteral("File may be missing."));
}

void frmMain::mnuAbout_Click()
{
    frmAbout about(this, m_openUrl, QDir(m_programDir).absoluteFilePath(QStringLiteral("readme.txt")),
                   m_files.aboutWebsite());
    about.exec();
}

