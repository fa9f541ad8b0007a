#pragma once
// The operator's pop-up menu on the channel user list. The window that
// carries it is never shown; the main window pops `mnuChannel` up over the
// list and says, through the name source, which user is selected.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChatConnection;
class DataFiles;
class QAction;
class QLineEdit;
class QMenu;

class frmChannel : public QWidget
{
    Q_OBJECT
public:
    // A modal text prompt: the text entered, or std::nullopt when cancelled.
    using Prompt = std::function<std::optional<QString>(const QString &message, const QString &title,
                                                        const QString &defaultText)>;
    // Tells the operator why nothing was stored.
    using Notice = std::function<void(const QString &title, const QString &text)>;

    // `txtSend` is the main window's input line, read and emptied by Whisper;
    // it may be null (Whisper then sends the name alone). Nothing is owned.
    frmChannel(ChatConnection &bot, const DataFiles &files, QLineEdit *txtSend, QWidget *parent = nullptr);

    // The user the entries act on, asked for when an entry is chosen.
    void setNameSource(std::function<QString()> source) { m_nameSource = std::move(source); }
    // A fixed name instead of a source.
    void setSelectedName(const QString &name);

    // Stand-ins for QInputDialog::getText and QMessageBox, for tests.
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }

    QMenu *mnuChannel = nullptr;
    QAction *mnuLine848 = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuWhois = nullptr;
    QAction *mnuSquelch = nullptr;
    QAction *mnuUnsquelch = nullptr;
    QAction *mnuWhisper = nullptr;
    QAction *mnuProfile = nullptr;
    QAction *mnuStats = nullptr;
    QAction *mnuLine546 = nullptr;
    QAction *mnuKick = nullptr;
    QAction *mnuBan = nullptr;
    QAction *mnuDesignate = nullptr;
    QAction *mnuLine3848 = nullptr;
    QAction *mnuTriviaBan = nullptr;
    QAction *mnuAccess = nullptr;
    QAction *mnuScore = nullptr;

    void mnuCopy_Click();
    void mnuWhois_Click();
    void mnuSquelch_Click();
    void mnuUnsquelch_Click();
    void mnuWhisper_Click();
    void mnuProfile_Click();
    void mnuStats_Click();
    void mnuKick_Click();
    void mnuBan_Click();
    void mnuDesignate_Click();
    void mnuTriviaBan_Click();
    void mnuAccess_Click();
    void mnuScore_Click();

signals:
    // A profile was asked for: its answer, when it comes, is this user's.
    void profileRequested(const QString &name);
    // Set Score wrote a score: what shows the scores shows it now.
    void scoreSet(const QString &name);

private:
    // Greys the entries the connection in use has no way to carry out.
    void offerWhatTheConnectionCan();
    QString selectedName() const;
    void sendWithName(const QString &command);
    // Prompts for a 16-bit whole number; std::nullopt when cancelled or invalid.
    std::optional<QString> askNumber(const QString &message, const QString &title, const QString &defaultText);

    ChatConnection &m_bot;
    const DataFiles &m_files;
    QLineEdit *m_txtSend;
    std::function<QString()> m_nameSource;
    Prompt m_prompt;
    Notice m_notice;
};
